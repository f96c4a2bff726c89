/*
 * Holds the line-setting tables, filled on first use by any accessor, and decodes the serial
 * library's baud, mode and flow words; WireTimeMs gives a transfer's time on the line.
 */
#include "LineSettings.h"

namespace LineSettings {
namespace {

// Set after the last table is filled, so InitTables runs its body once and every accessor can call
// it freely.
bool tablesFilled = false;
std::vector<Row> baudTable;
std::vector<Row> parityTable;
std::vector<Row> dataBitsTable;
std::vector<Row> stopBitsTable;

} // namespace

void InitTables() {
    if (tablesFilled)
        return;
    // Codes follow the list order: 50 is 0, 9600 is 12, 921600 is 19.
    std::int16_t code = 0;
    for (const char* rate : {"50",    "75",    "110",    "134",    "150",    "300",   "600",
                             "1200",  "1800",  "2400",   "4800",   "7200",   "9600",  "19200",
                             "38400", "57600", "115200", "230400", "460800", "921600"})
        baudTable.push_back({QString::fromLatin1(rate), code++});
    // The module's 56000, which the classic table lacks, comes after it so
    // that the codes above keep their meaning. It has no Bxxx constant; the
    // serial layer sets it as a custom rate. 43000 stays out: the module's
    // own list refuses it.
    baudTable.push_back({QStringLiteral("56000"), code++});
    parityTable = {{QStringLiteral("None"), 0},
                   {QStringLiteral("Even"), 24},
                   {QStringLiteral("Odd"), 8},
                   {QStringLiteral("Mark"), 40},
                   {QStringLiteral("Space"), 56}};
    dataBitsTable = {{QStringLiteral("5"), 0},
                     {QStringLiteral("6"), 1},
                     {QStringLiteral("7"), 2},
                     {QStringLiteral("8"), 3}};
    stopBitsTable = {{QStringLiteral("1"), 0}, {QStringLiteral("2"), 4}};
    tablesFilled = true;
}

const std::vector<Row>& BaudTable() {
    InitTables();
    return baudTable;
}
const std::vector<Row>& ParityTable() {
    InitTables();
    return parityTable;
}
const std::vector<Row>& DataBitsTable() {
    InitTables();
    return dataBitsTable;
}
const std::vector<Row>& StopBitsTable() {
    InitTables();
    return stopBitsTable;
}

std::int32_t GetBaudCode(std::int32_t baudrate) {
    // The row text is read as a number, so 56000 finds code 20 and an unlisted rate such as 43000
    // gives -1.
    for (const Row& row : BaudTable())
        if (row.Text.toInt() == baudrate)
            return row.Code;
    return -1;
}

std::optional<FrameFormat> DecodeModeWord(int mode) {
    constexpr int kDataBitsMask = 0x03;
    constexpr int kTwoStopBits = 0x04;
    constexpr int kParityMask = 0x38;
    // Any bit outside the three fields, 0x40 for one, refuses the word.
    if ((mode & ~(kDataBitsMask | kTwoStopBits | kParityMask)) != 0)
        return std::nullopt;
    std::optional<Parity> parity;
    // The parity field values 16, 32 and 48 match no case and leave parity empty.
    switch (mode & kParityMask) {
    case 0:
        parity = Parity::None;
        break;
    case 8:
        parity = Parity::Odd;
        break;
    case 24:
        parity = Parity::Even;
        break;
    case 40:
        parity = Parity::Mark;
        break;
    case 56:
        parity = Parity::Space;
        break;
    }
    if (!parity)
        return std::nullopt;
    // Mode 27 (24 | 3) gives eight data bits, even parity and one stop bit.
    return FrameFormat{5 + (mode & kDataBitsMask), *parity, (mode & kTwoStopBits) != 0};
}

std::optional<Flow> DecodeFlowWord(int mode) {
    switch (mode) {
    case 0:
        return Flow::None;
    case 3:
        return Flow::Hardware;
    case 12:
        return Flow::Software;
    default:
        return std::nullopt;
    }
}

int WireTimeMs(int bytes, int rate) {
    constexpr int kBitsPerByte = 10;
    // Rounded up by adding rate - 1: 8 bytes at 9600 are 80000 / 9600, 8.3, so 9 ms; a zero or
    // negative rate gives 0.
    return rate > 0 ? (bytes * kBitsPerByte * 1000 + rate - 1) / rate : 0;
}

} // namespace LineSettings
