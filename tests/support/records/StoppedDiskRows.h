#pragma once

#include <QTest>

// The rows of a test that runs once on a SmallDisk made read-only and once
// on one filled up (SmallDisk::StopWrites), in the column "full".
inline void StoppedDiskRows() {
    QTest::addColumn<bool>("full");
    QTest::newRow("read-only") << false;
    QTest::newRow("full") << true;
}
