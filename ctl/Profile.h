#pragma once

#include <QString>
#include <vector>

// The profile `qx57ctl apply` takes: an INI file with one section,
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
