#pragma once

#include "RegisterMap.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// What a temperature field shows for the module's error value (open sensor).
inline const QString kErrorText = QStringLiteral("错误");

// The offset range the window documents, in tenths: -12.8 to 12.7 degrees.
inline constexpr int kOffsetLowTenths = -128;
inline constexpr int kOffsetHighTenths = 127;

// What a field's register word means.
enum class FieldKind {
    Temperature, // signed tenths of a degree; -2048 is an open sensor
    Offset,      // signed tenths of a degree
    Station,     // unsigned number
    Baud,        // baud code (ModuleBaud)
    Type,        // thermocouple type code (ThermocoupleType)
};

// The trend line a field's readings go to, if any.
enum class TrendLine { None, Ch1, Ch2, Module };

// One of the module's values, as every front end names and shows it.
struct FieldFacts {
    Field field;
    std::uint16_t reg;
    FieldKind kind;
    bool writable;       // a "设置" button, qx57ctl set and apply write it
    const char* jsonKey; // qx57ctl's JSON key: "ch1_offset"
    const char* setName; // qx57ctl set's WHAT: "ch1-offset"; nullptr for read-only
    const char* profile; // key in an apply profile: "offset1"; nullptr for read-only
    const char* label;   // "通道1偏移" (UTF-8)
    TrendLine trend;
};

inline constexpr int kFieldCount = 9;

// Every field, in the order qx57ctl lists what it read.
const std::array<FieldFacts, kFieldCount>& FieldTable();
const FieldFacts& FactsOf(Field field);
QString FieldLabel(Field field);
QString FieldKey(Field field);

// The fields whose registers lie in `count` registers from `first`.
std::vector<Field> FieldsAt(std::uint16_t first, std::uint16_t count);

// A decoded register word: tenths of a degree, a number or a code.
struct FieldUpdate {
    Field field;
    int value = 0;

    bool operator==(const FieldUpdate&) const = default;
};

// A temperature field holding the module's error value: the sensor is open.
bool OpenSensor(const FieldUpdate& update);
// The code a list shows for the value, if the list holds it.
std::optional<int> ListPosition(const FieldUpdate& update);
// The value as the window's text fields and qx57ctl show it: "25.8",
// "错误" for an open sensor, "300", "K", "9600"; "未知" for a code no list holds.
QString FieldText(const FieldUpdate& update);

// The writable fields' qx57ctl names, in the order a profile writes them (baud last).
QStringList SettingNames();
// Their profile keys, in the same order.
QStringList ProfileKeys();
