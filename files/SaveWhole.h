#pragma once

#include <QString>
#include <functional>

class QIODevice;

// Writes a file through a temporary one beside it that replaces `path` only
// once `write` has put all of it out (QSaveFile): a save that fails leaves
// nothing half-written under that name, and an older file there as it was.
// `write` returns false when the device refused. Returns "" or why it
// failed, in the tool's words (FileProblem::WhyNotWritten).
QString SaveWhole(const QString& path, const std::function<bool(QIODevice& out)>& write);
