/*
 * Writes a file through QSaveFile, so the caller's writer either replaces the file whole or leaves
 * it as it was; it returns an empty string on success, or else a reason.
 */
#include "WholeFile.h"

#include <QSaveFile>

namespace {

// Never empty, since empty means success.
QString Why(const QFileDevice& file) {
    return file.errorString().isEmpty() ? QStringLiteral("无法写入文件") : file.errorString();
}

} // namespace

QString SaveWhole(const QString& path, const std::function<bool(QIODevice& out)>& write) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Why(file);
    if (!write(file)) {
        // The reason is taken before cancelWriting, so the message describes the write that
        // failed.
        const QString why = Why(file);
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return Why(file);
    return QString();
}
