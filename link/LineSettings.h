#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The line-settings tables: each row a text and the code the serial library
// takes for it. The baud code is the rate argument of sio_ioctl; the mode word
// is parity | data bits | stop bits.
namespace LineSettings {

struct Row {
    QString Text;
    std::int16_t Code;
};

// Fills the tables once; later calls return at once.
void InitTables();

const std::vector<Row>& BaudTable();
const std::vector<Row>& ParityTable();
const std::vector<Row>& DataBitsTable();
const std::vector<Row>& StopBitsTable();

// The code of a rate in bits per second, or -1 when the table lacks it.
std::int32_t GetBaudCode(std::int32_t baudrate);

enum class Parity { None, Odd, Even, Mark, Space };

// The character frame a mode word asks for.
struct FrameFormat {
    int dataBits; // 5 to 8
    Parity parity;
    bool twoStopBits;
};

// A sio_ioctl mode word: data bits in bits 0-1 (5 to 8), two stop bits in
// bit 2, parity in bits 3-5 (the parity table's codes). Nullopt for a word
// outside the tables.
std::optional<FrameFormat> DecodeModeWord(int mode);

enum class Flow { None, Hardware, Software };

// A sio_flowctrl mode word: 0 none, 3 hardware (CTS/RTS), 12 software
// (XON/XOFF). Nullopt for any other.
std::optional<Flow> DecodeFlowWord(int mode);

// Whole milliseconds `bytes` take on the wire at `rate` bits per second, 10
// bits a byte (start, eight data, stop), rounded up; 0 for no rate (0).
int WireTimeMs(int bytes, int rate);

} // namespace LineSettings
