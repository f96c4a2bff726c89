#pragma once

#include <QString>
#include <cstdint>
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

// Whole milliseconds `bytes` take on the wire at `rate` bits per second, 10
// bits a byte (start, eight data, stop), rounded up; 0 for no rate (0).
int WireTimeMs(int bytes, int rate);

} // namespace LineSettings
