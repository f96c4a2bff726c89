/*
 * Formats each event as one timestamped UTF-8 line and writes it to the output stream, flushing at
 * once so a reader following the stream sees each line as it happens.
 */
#include "LineLog.h"

#include "FrameCodec.h"

#include <QTime>

void LineLog::Frame(const QString& tag, const ByteArray& bytes, const QString& meaning) {
    Write(QStringLiteral("%1 %2 | %3").arg(tag, GetHEXString(bytes), meaning));
}

void LineLog::Note(const QString& tag, const QString& text) {
    Write(QStringLiteral("%1 | %2").arg(tag, text));
}

void LineLog::Write(const QString& line) {
    const QByteArray text =
        (QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz ")) + line + u'\n').toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), out_);
    std::fflush(out_);
}
