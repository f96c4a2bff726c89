// Feeds arbitrary text to the command-text parser and the comma-list parser.
// A parse either fails cleanly or yields bytes that render back to the same
// normalised text.
#include "FrameCodec.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto bytes = GetByteArrForHexString(text, QStringLiteral(" "))) {
        if (bytes->empty())
            std::abort();
        // Every accepted part is a one- or two-digit hex byte, so rendering and
        // re-parsing must give the same bytes.
        const auto again = GetByteArrForHexString(GetHEXString(*bytes), QStringLiteral(" "));
        if (!again || *again != *bytes)
            std::abort();
        if (const auto frame = CompleteFrame(GetHEXString(*bytes));
            !frame || !CheckCRC(*frame, static_cast<int>(frame->size())))
            std::abort();
    }
    (void)initArr_Long(text);
    return 0;
}
