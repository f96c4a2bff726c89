/*
 * Opens, fills and commits a QSaveFile, turning each failing step into the tool's reason; the
 * reason is read before cancelWriting, while the file still holds the write's error.
 */
#include "SaveWhole.h"

#include "FileProblem.h"

#include <QSaveFile>

QString SaveWhole(const QString& path, const std::function<bool(QIODevice& out)>& write) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FileProblem::WhyNotWritten(path, file);
    if (!write(file)) {
        const QString why = FileProblem::WhyNotWritten(path, file);
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return FileProblem::WhyNotWritten(path, file);
    return QString();
}
