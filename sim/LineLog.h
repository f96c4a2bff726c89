#pragma once

#include "ByteArray.h"

#include <QString>
#include <cstdio>

// One flushed line per event on the simulator's output:
//   hh:mm:ss.zzz TAG HEX | MEANING
// Tags: 收到 (a frame heard), 应答 (an answer sent), 忽略 (heard, not
// answered: bad CRC, broken frame, wrong rate, other station), 控制 (the
// fault set after the control file was read), 信息 (start, link, baud change,
// stop). Lines without bytes leave HEX out.
class LineLog {
public:
    explicit LineLog(std::FILE* out) : out_(out) {}
    void Frame(const QString& tag, const ByteArray& bytes, const QString& meaning);
    void Note(const QString& tag, const QString& text);

private:
    void Write(const QString& line);
    std::FILE* out_;
};

namespace LogTag {
inline const QString Heard = QStringLiteral("收到");
inline const QString Answer = QStringLiteral("应答");
inline const QString Ignored = QStringLiteral("忽略");
inline const QString Control = QStringLiteral("控制");
inline const QString Info = QStringLiteral("信息");
} // namespace LogTag
