/*
 * On Windows nothing is mounted: Mounted() stays false, and both ways of stopping writes report
 * failure.
 */
#include "SmallDisk.h"

SmallDisk::SmallDisk(qint64) : why_(QStringLiteral("Windows has no tmpfs to mount")) {}

SmallDisk::~SmallDisk() = default;

bool SmallDisk::Fill(const QString&) {
    return false;
}

bool SmallDisk::MakeReadOnly() {
    return false;
}
