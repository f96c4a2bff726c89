#pragma once

#include "Setting.h"

#include <QStringList>

// What to tell before `setting` goes out, given as `value` under `name`
// (the WHAT of `set`, or the profile's key): that the value is rounded on
// the way ("offset1 = 0.55: 按 0.6 写入 ..."), or that an offset lies
// outside the documented range. Empty when there is nothing to tell.
QStringList SettingNotes(const Setting& setting, const QString& value, const QString& name);
