#pragma once

#include <QByteArray>
#include <QString>

class QTemporaryDir;

// A file's whole contents; `otherwise` when it cannot be read.
QByteArray ReadFile(const QString& path, const QByteArray& otherwise = QByteArray());

// A path in `dir` that no one can write, whatever their rights: its folder
// is a regular file. Empty when that file cannot be made.
QString UnwritablePath(const QTemporaryDir& dir, const QString& name);
