/*
 * Test file helpers: read a file with a fallback, and build a path that cannot be created.
 */
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>

QByteArray ReadFile(const QString& path, const QByteArray& otherwise) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : otherwise;
}

QString UnwritablePath(const QTemporaryDir& dir, const QString& name) {
    QFile plain(dir.filePath(QStringLiteral("plain")));
    if (!plain.open(QIODevice::WriteOnly))
        return QString();
    // The path's folder is the regular file just made, so creating anything under it fails.
    return plain.fileName() + u'/' + name;
}
