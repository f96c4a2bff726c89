#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <csignal>

QByteArray ReadFile(const QString& path, const QByteArray& otherwise) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : otherwise;
}

QString UnwritablePath(const QTemporaryDir& dir, const QString& name) {
    QFile plain(dir.filePath(QStringLiteral("plain")));
    if (!plain.open(QIODevice::WriteOnly))
        return QString();
    return plain.fileName() + u'/' + name;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, SIG_IGN); // a failed write, not the end of the process
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
}
