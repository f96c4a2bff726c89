#include "TrendRecordFile.h"

#include "TrendCsv.h"

#include <QFileInfo>
#include <algorithm>

namespace {

QByteArray Preamble() {
    return TrendCsv::Bom() + TrendCsv::Header().toUtf8() + "\r\n";
}

} // namespace

QString TrendRecordFile::Open(const QString& path) {
    Close();
    if (const QString why = file_.Open(path); !why.isEmpty())
        return why;
    if (const QString why = Prepare(); !why.isEmpty())
        return Refuse(why);
    // The folder's entry for a new file reaches the disk once; the rows
    // then go with each Sync().
    RecordFileHandle::SyncFolder(QFileInfo(path).absolutePath());
    return QString();
}

QString TrendRecordFile::Prepare() {
    qint64 size = 0;
    if (const QString why = file_.Size(size); !why.isEmpty())
        return why;
    const QByteArray preamble = Preamble();
    const QByteArray head = file_.ReadAt(0, preamble.size());
    continued_ = false;
    if (size >= preamble.size() && head == preamble) {
        // A recording: go on after its last line end.
        constexpr qsizetype kTail = 4096;
        const qint64 from = std::max<qint64>(preamble.size(), size - kTail);
        const QByteArray tail = file_.ReadAt(from, static_cast<qsizetype>(size - from));
        const qsizetype lastEnd = tail.lastIndexOf('\n');
        whole_ = lastEnd >= 0 ? from + lastEnd + 1 : preamble.size();
        if (whole_ < size - kTail)
            return QStringLiteral("文件末尾不是完整的记录行");
        if (whole_ != size)
            if (const QString why = file_.Truncate(whole_); !why.isEmpty())
                return why;
        continued_ = whole_ > preamble.size();
        return QString();
    }
    // Empty, or only part of the header (cut short as the recording began).
    if (size > 0 && !(size <= preamble.size() && preamble.startsWith(head)))
        return QStringLiteral("文件已存在, 但不是温度记录; 为免覆盖, 请另选文件");
    if (size > 0)
        if (const QString why = file_.Truncate(0); !why.isEmpty())
            return why;
    whole_ = 0;
    return Append(preamble);
}

QString TrendRecordFile::Refuse(const QString& why) {
    Close();
    return why;
}

QString TrendRecordFile::Append(const QByteArray& row) {
    if (const QString why = file_.Append(row); !why.isEmpty()) {
        // Nothing of a row that is not whole stays in the file.
        if (file_.IsOpen())
            file_.Truncate(whole_);
        return why;
    }
    whole_ += row.size();
    return QString();
}

QString TrendRecordFile::Sync() const {
    return file_.Sync();
}
