#pragma once

#include "BaudRates.h"
#include "BenchWords.h"
#include "ByteArray.h"
#include "ChannelInput.h"
#include "RegisterMap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>

// What the module holds; temperatures and offsets in signed tenths of a degree.
struct ModuleState {
    std::uint16_t station = 1;
    int baudCode = ModuleBaud::kDefaultCode;
    std::array<int, 2> sensorTenths{253, 268}; // thermocouple reading before the offset
    int moduleTenths = 315;                    // cold-junction (board) temperature
    std::array<std::int16_t, 2> offsetTenths{0, 0};
    std::array<std::uint16_t, 2> type{0, 0}; // 0..7 = K J R S T E B N
    std::array<bool, 2> openSensor{false, false};
    // The thermocouple type actually wired, 0..7; nullopt: the set type.
    std::array<std::optional<std::uint16_t>, 2> wiredType{};
    // The input's own error, added to what the channel reads before the
    // offset, which is there to correct it.
    std::array<int, 2> inputErrorTenths{0, 0};
};

namespace ModuleIdentity {
constexpr std::uint16_t kModelWord = 0x0057;    // register 0x0000: "57" of QX57
constexpr std::uint16_t kFirmwareWord = 0x0102; // register 0x0002: version 1.02
constexpr std::uint16_t kRegModel = 0x0000;
constexpr std::uint16_t kRegFirmware = 0x0002;
constexpr std::uint16_t kRegStatus = 0x0004; // bit 0/1: channel 1/2 sensor open
} // namespace ModuleIdentity

struct ModuleAnswer {
    ByteArray reply;                       // complete frame, CRC included
    std::optional<int> baudCodeAfterReply; // a baud write: switch once the reply is out
};

// The QX57's register map and its answers to function 03, 06 and 10 frames.
class ModuleModel {
public:
    explicit ModuleModel(const ModuleState& start, bool drift = true);

    // 00 and the module's station address reach it; every other address is
    // another device's traffic.
    bool IsAddressedToMe(std::uint8_t address) const;
    // Answer to a request whose CRC has been checked; the reply echoes the
    // request's address byte.
    ModuleAnswer Answer(const ByteArray& request);

    // A register as a read returns it, or nullopt outside the map.
    // Temperature registers take a drift step on every read.
    std::optional<std::uint16_t> ReadRegister(std::uint16_t address);

    void SetBaudCode(int code);
    // The line stays at `rate` whatever the baud register says (a module
    // that stores a new code but does not switch); 0 follows the register.
    void HoldLineRate(int rate) { heldRate_ = rate; }
    void SetOpenSensor(int channel, bool open); // channel 0 or 1
    // The module's clock, in milliseconds, for the slow drift.
    void SetClock(std::int64_t nowMs) { nowMs_ = nowMs; }
    // Temperatures that move slowly over minutes, from the clock's time now;
    // a curve to watch on the tool's trend.
    void SetSlowDrift(bool on);
    // A technician's hands at the inputs, from the clock's time now.
    void SetBench(const BenchInputs& bench);
    const ModuleState& State() const { return state_; }
    int LineRate() const;

private:
    int heldRate_ = 0;
    ModuleAnswer ReadHolding(const ByteArray& request);
    ModuleAnswer WriteSingle(const ByteArray& request);
    ModuleAnswer WriteMultiple(const ByteArray& request);
    // 0 when the value may go into the register, else the exception code.
    std::uint8_t CheckWrite(std::uint16_t address, std::uint16_t value) const;
    void Store(std::uint16_t address, std::uint16_t value, ModuleAnswer& answer);
    int Drifted(int index, int tenths);
    int SlowDrift(int index) const;
    // A channel's reading before its offset and drift.
    int SensorTenths(int channel) const;

    ModuleState state_;
    bool drift_;
    std::array<int, 3> driftTenths_{0, 0, 0}; // channel 1, channel 2, module
    std::minstd_rand rng_;
    std::int64_t nowMs_ = 0;
    std::optional<std::int64_t> slowDriftSinceMs_;
    std::array<ChannelInput, 2> inputs_;
};

// Reply frame of an exception: address, function | 80, code, CRC.
ByteArray ExceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code);
// The 16-bit value at bytes[at], bytes[at + 1], high byte first.
inline std::uint16_t WordAt(const ByteArray& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
// Appends CRC-16/MODBUS, low byte first.
ByteArray WithCrc(ByteArray bytes);
