#pragma once

#include "RegisterMap.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// One value to write, as the window's "设置" buttons build it, and how to
// tell whether it took.
struct Setting {
    QString what;         // "ch1-offset", "ch2-type", "station", "baud", ...
    Field field;          // where its read-back lands
    RequestCode readCode; // the read that reads it back
    QString commandText;  // the write, no CRC
    QString expected;     // the read-back value's text when it took
    int rate = 0;         // "baud": the new rate
};

// The WHATs of `qx57ctl set`, in the order a profile writes them (baud last).
const QStringList& SettingNames();

// The setting for WHAT and VALUE, or nullopt with the window's refusal in
// `refusal` ("请输入有效数值!", "请先选择", "不支持43000"). An unknown WHAT
// leaves `refusal` empty.
std::optional<Setting> MakeSetting(const QString& what, const QString& value, QString& refusal);
