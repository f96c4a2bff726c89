/*
 * Reads and writes the port panel's list positions in the "Config" group. Each call opens its own
 * ToolSettings through ConfigSection.
 */
#include "PortSettings.h"

#include "ToolSettings.h"

namespace {

// The tool's settings file, opened at [Config].
class ConfigSection : public ToolSettings {
public:
    ConfigSection() { beginGroup(QStringLiteral("Config")); }
};

} // namespace

int PortSettings::ReadPosition(const char* key, int count) {
    ConfigSection store;
    bool whole = false;
    // The position is stored as text. With count 8, "3" gives 3, while "9", "x" or a missing key
    // (default "0") give 0.
    const int position =
        store.value(QLatin1String(key), QStringLiteral("0")).toString().toInt(&whole);
    return whole && position >= 0 && position < count ? position : 0;
}

QString PortSettings::StorePositions(int comPort, int baudrate) {
    ConfigSection store;
    store.setValue(QStringLiteral("ComPort"), QString::number(comPort));
    store.setValue(QStringLiteral("Baudrate"), QString::number(baudrate));
    // sync writes now, so that status reports a failed write before the store goes out of scope.
    store.sync();
    return store.status() == QSettings::NoError ? QString() : store.fileName();
}
