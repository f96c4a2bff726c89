#pragma once

#include <QByteArray>
#include <map>

// The body of a manual page filter (qx57_add_manpage's FILTER): copies the
// page argv[1] to argv[2] with each line that is a key of `fills` (such as
// ".\" fault words") replaced by its text. Every key must be found. Returns
// the exit status, having told stderr what went wrong.
int FillManPage(int argc, char* argv[], const std::map<QByteArray, QByteArray>& fills);
