#pragma once

#include "ModuleFields.h"
#include "Setting.h"

#include <QString>
#include <vector>

// The profile `qx57ctl apply` and the window's "载入配置…" take: an INI file with one section,
// [module], of "key = value" lines. Blank lines and lines starting with ';'
// or '#' are comments.
struct ProfileEntry {
    QString key;
    QString value;
    int line = 0; // 1-based
};

struct Profile {
    std::vector<ProfileEntry> entries; // in file order
    QString error;                     // empty when the file was read
};

// Reads the profile at `path`. A key given twice, a section other than
// [module] (names are case-sensitive), a key outside any section and a line
// that is none of these are refused, named with their lines in `error`.
Profile ReadProfile(const QString& path);

// A profile checked as a whole: every line a valid setting of a known key,
// or the first line that is not, named with its key and line. Nothing is
// written from a refused profile.
struct CheckedProfile {
    std::vector<Setting> settings;     // in the order they are written: the baud rate last
    std::vector<ProfileEntry> entries; // the line each setting came from
    QString error;                     // empty when the profile was taken
};
CheckedProfile CheckProfile(const QString& path);

// A profile of the settings among `values` ([module], one line per key in
// the order they are written); a value no list holds is left out, so the
// file always reads back.
QString ProfileText(const std::vector<FieldUpdate>& values);
