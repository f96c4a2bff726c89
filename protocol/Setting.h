#pragma once

#include "ModbusRequest.h"
#include "ModuleFields.h"
#include "RegisterMap.h"

#include <QString>
#include <optional>
#include <vector>

// One value to write, as the window's "设置" buttons build it, and how to
// tell whether it took.
struct Setting {
    QString what;          // "ch1-offset", "ch2-type", "station", "baud", ...
    Field field;           // where its read-back lands
    RequestCode readCode;  // the read that reads it back
    ModbusRequest request; // the write
    int expected = 0;      // the read-back value when it took
    int rate = 0;          // "baud": the new rate

    QString ExpectedText() const { return FieldText({field, expected}); }
};

// `base`, then the read of each field of the table that `base` leaves out
// (only the writable ones when `writableOnly`): every field is read once.
std::vector<RequestCode> ReadsCovering(std::vector<RequestCode> base, bool writableOnly);

// The setting for WHAT (a writable field's qx57ctl name) and VALUE, or
// nullopt with the window's refusal in `refusal` ("请输入有效数值!",
// "请先选择", "不支持43000"). An unknown WHAT leaves `refusal` empty.
std::optional<Setting> MakeSetting(const QString& what, const QString& value, QString& refusal);

// The write of `tenths` into the offset of channel 1 or 2, as MakeSetting
// makes it from the text of that value: for an offset the tool works out.
Setting OffsetSetting(int channel, std::int16_t tenths);
