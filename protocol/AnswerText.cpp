/*
 * Turns an outcome's fault and a heard piece's role into the technician's text. FaultText appends
 * the received byte count to each fault. HeardText puts the piece's hex bytes first, then the
 * reason it was skipped.
 */
#include "AnswerText.h"

#include "FrameCodec.h"

QString FaultText(const LinkOutcome& outcome) {
    // The byte-count suffix is built once and added to every fault; its leading space lets it
    // follow the fault words.
    const QString heard = QStringLiteral(" (收到 %1 字节)").arg(outcome.bytes);
    switch (outcome.fault) {
    case AnswerFault::None:
        break;
    case AnswerFault::Confirmation:
        return QStringLiteral("模块确认的值与写入的不同") + heard;
    case AnswerFault::Crc:
        return QStringLiteral("CRC 错误") + heard;
    case AnswerFault::Length:
        return QStringLiteral("长度不符") + heard;
    case AnswerFault::Address:
        return QStringLiteral("地址不符, 收到站号 %1 的帧").arg(outcome.faultAddress) + heard;
    case AnswerFault::Function:
        return QStringLiteral("功能码不符") + heard;
    case AnswerFault::Unreadable:
        return QStringLiteral("无法识别") + heard;
    }
    // With no fault only the suffix remains, and trimmed drops its leading space.
    return heard.trimmed();
}

QString HeardText(const HeardPiece& piece, std::uint8_t askedAddress) {
    const QString hex = GetHEXString(piece.bytes);
    using Role = HeardPiece::Role;
    switch (piece.role) {
    case Role::Answer:
        return hex;
    case Role::Echo:
        return hex + QStringLiteral(" (不是应答: 适配器回送的请求)");
    case Role::Frame:
        // A Frame piece's first byte is taken as its station address: another station is named,
        // while a frame from the asked station answers some other request.
        if (piece.bytes.front() != askedAddress)
            return hex + QStringLiteral(" (不是应答: 站号 %1 的帧)").arg(piece.bytes.front());
        return hex + QStringLiteral(" (不是应答: 不是本请求的应答)");
    case Role::Noise:
        return hex + QStringLiteral(" (不是应答: 无效字节)");
    }
    return hex;
}
