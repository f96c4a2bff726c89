/*
 * Simulates the QX57 answering Modbus RTU requests. Answer picks a handler by function code; each
 * handler checks length and count, then reads registers through ReadRegister or checks every write
 * before Store applies it, and builds its reply with WithCrc or ExceptionReply. Temperature reads
 * combine the stored reading, bench inputs, input error and offset with a random walk per read and
 * a slow curve that follows the time last given to SetClock. A baud write is not applied to the
 * state: Store returns it in ModuleAnswer so the caller can switch the rate after the reply has
 * gone out at the old one.
 */
#include "ModuleModel.h"

#include "FrameCodec.h"
#include "RegisterMap.h"
#include "ThermocoupleTypes.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace RegisterMap;

constexpr std::uint8_t kReadHolding = ModbusFunction::kReadRegisters;
constexpr std::uint8_t kWriteSingle = ModbusFunction::kWriteRegister;
constexpr std::uint8_t kWriteMultiple = ModbusFunction::kWriteRegisters;

// Modbus limits on the register count of one request.
constexpr int kMaxReadCount = 125;
constexpr int kMaxWriteCount = 123;

// Drift is a walk of one tenth per read, kept within this many tenths.
constexpr int kDriftBound = 2;

// High byte first, the order of words in Modbus frames.
void PushWord(ByteArray& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Only these six registers take writes. Identity, status and temperatures are read-only, and a
// write to them gets exception 02.
bool IsWritable(std::uint16_t address) {
    switch (address) {
    case kStationAddress:
    case kBaudCode:
    case kChannel1Offset:
    case kChannel2Offset:
    case kChannel1Type:
    case kChannel2Type:
        return true;
    default:
        return false;
    }
}

// Clamps to the int16 range, then keeps the two's complement bit pattern: -15 tenths gives 0xFFF1,
// and 40000 gives 0x7FFF.
std::uint16_t AsWord(int tenths) {
    const int clamped = std::clamp(tenths, -32768, 32767);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped));
}

} // namespace

ByteArray WithCrc(ByteArray bytes) {
    std::uint8_t crcL = 0;
    std::uint8_t crcH = 0;
    // The CRC covers every byte passed in, so callers pass the complete frame minus its CRC.
    GetCRC(bytes, static_cast<int>(bytes.size()), crcL, crcH);
    bytes.push_back(crcL);
    bytes.push_back(crcH);
    return bytes;
}

// Five bytes in all: address 1, function 03, code 02 gives 01 83 02 followed by the CRC.
ByteArray ExceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code) {
    return WithCrc(
        {address, static_cast<std::uint8_t>(function | ModbusFunction::kExceptionBit), code});
}

ModuleModel::ModuleModel(const ModuleState& start, bool drift)
    : state_(start), drift_(drift), rng_(std::random_device{}()) {
    // Only channels with a wired type get one; the others keep their default input.
    for (std::size_t i = 0; i < inputs_.size(); ++i)
        if (start.wiredType[i])
            inputs_[i].SetWired(Thermo::TypeOfCode(*start.wiredType[i]));
}

bool ModuleModel::IsAddressedToMe(std::uint8_t address) const {
    // 0 reaches every module, besides its own station.
    return address == 0 || address == state_.station;
}

int ModuleModel::LineRate() const {
    // A held rate wins over the register; a code with no known rate falls back to 9600.
    if (heldRate_ > 0)
        return heldRate_;
    return ModuleBaud::RateOfCode(state_.baudCode).value_or(9600);
}

void ModuleModel::SetBaudCode(int code) {
    // A code without a rate is ignored, so the register keeps its old value.
    if (ModuleBaud::RateOfCode(code))
        state_.baudCode = code;
}

void ModuleModel::SetOpenSensor(int channel, bool open) {
    if (channel == 0 || channel == 1)
        state_.openSensor[static_cast<std::size_t>(channel)] = open;
}

// Each call moves the walk for that index by ±1, reflecting at the bound: at +2, a +1 step turns
// to -1 and the walk becomes 1. The offset stays within -2..2 tenths, and two reads of one
// register usually differ.
int ModuleModel::Drifted(int index, int tenths) {
    if (!drift_)
        return tenths;
    int& walk = driftTenths_[static_cast<std::size_t>(index)];
    int step = (rng_() & 1U) ? 1 : -1;
    if (walk + step > kDriftBound || walk + step < -kDriftBound)
        step = -step;
    walk += step;
    return tenths + walk;
}

// Switching on while already on keeps the first start time, so the curve does not restart.
void ModuleModel::SetSlowDrift(bool on) {
    if (!on)
        slowDriftSinceMs_.reset();
    else if (!slowDriftSinceMs_)
        slowDriftSinceMs_ = nowMs_;
}

// Offset in tenths from seconds since the start. Index 0 is a sine of amplitude 30 with a 300 s
// period, +30 at s=75. Index 1 starts at -40 and is about -15 at s=45. Index 2 rises toward +10
// and is about 6 at s=300.
int ModuleModel::SlowDrift(int index) const {
    if (!slowDriftSinceMs_)
        return 0;
    const double s = static_cast<double>(nowMs_ - *slowDriftSinceMs_) / 1000.0;
    constexpr double kPi = 3.14159265358979323846;
    switch (index) {
    case 0: // swings ±3 degrees every 5 minutes
        return static_cast<int>(std::lround(30 * std::sin(2 * kPi * s / 300)));
    case 1: // comes up from 4 degrees below and settles
        return static_cast<int>(std::lround(-40 * std::exp(-s / 45)));
    default: // the board warms by a degree
        return static_cast<int>(std::lround(10 * (1 - std::exp(-s / 300))));
    }
}

void ModuleModel::SetBench(const BenchInputs& bench) {
    // Passing the current clock lets each channel input time its bench changes from now.
    for (std::size_t i = 0; i < inputs_.size(); ++i)
        inputs_[i].SetBench(bench.shorted[i], bench.warmed[i], bench.reversed[i], nowMs_);
}

int ModuleModel::SensorTenths(int channel) const {
    const auto i = static_cast<std::size_t>(channel);
    // With an inactive input the reading is the stored value plus slow drift. Otherwise the
    // channel input computes it in degrees from the type set in the register, the tip and the
    // board temperature.
    const int tip = state_.sensorTenths[i] + SlowDrift(channel);
    if (!inputs_[i].Active())
        return tip;
    const int board = state_.moduleTenths + SlowDrift(2);
    return inputs_[i].ReadingTenths(*Thermo::TypeOfCode(state_.type[i]), tip / 10.0, board / 10.0,
                                    nowMs_);
}

std::optional<std::uint16_t> ModuleModel::ReadRegister(std::uint16_t address) {
    switch (address) {
    case ModuleIdentity::kRegModel:
        return ModuleIdentity::kModelWord;
    case kStationAddress:
        return state_.station;
    case ModuleIdentity::kRegFirmware:
        return ModuleIdentity::kFirmwareWord;
    case kBaudCode:
        return static_cast<std::uint16_t>(state_.baudCode);
    case ModuleIdentity::kRegStatus:
        // Channel 2 open alone reads 2; both open read 3.
        return static_cast<std::uint16_t>((state_.openSensor[0] ? 1U : 0U) |
                                          (state_.openSensor[1] ? 2U : 0U));
    case kModuleTemperature:
        return AsWord(Drifted(2, state_.moduleTenths + SlowDrift(2)));
    case kChannel1Temperature:
    case kChannel2Temperature: {
        const int ch = address - kChannel1Temperature;
        const auto i = static_cast<std::size_t>(ch);
        // An open sensor reads kTemperatureError, with no offset, input error or drift added.
        if (state_.openSensor[i])
            return AsWord(kTemperatureError);
        // Input error and offset are added first, then the drift step.
        return AsWord(
            Drifted(ch, SensorTenths(ch) + state_.inputErrorTenths[i] + state_.offsetTenths[i]));
    }
    case kChannel1Offset:
    case kChannel2Offset:
        // The int16 offset is returned as its bit pattern: -5 reads as 0xFFFB.
        return static_cast<std::uint16_t>(
            state_.offsetTenths[static_cast<std::size_t>(address - kChannel1Offset)]);
    case kChannel1Type:
    case kChannel2Type:
        return state_.type[static_cast<std::size_t>(address - kChannel1Type)];
    default:
        return std::nullopt;
    }
}

std::uint8_t ModuleModel::CheckWrite(std::uint16_t address, std::uint16_t value) const {
    // The address is checked before the value, so a read-only register gets 02 even with a bad
    // value.
    if (!IsWritable(address))
        return ModbusException::kIllegalAddress;
    if (address == kBaudCode && !ModuleBaud::RateOfCode(value))
        return ModbusException::kIllegalValue;
    if ((address == kChannel1Type || address == kChannel2Type) &&
        value >= ThermocoupleType::kCodeCount)
        return ModbusException::kIllegalValue;
    return 0;
}

// The station changes at once, but the reply carries the request's address byte.
void ModuleModel::Store(std::uint16_t address, std::uint16_t value, ModuleAnswer& answer) {
    switch (address) {
    case kStationAddress:
        state_.station = value;
        break;
    case kBaudCode:
        // The baud code does not go into the state here; the caller applies it after the reply.
        answer.baudCodeAfterReply = value;
        break;
    case kChannel1Offset:
    case kChannel2Offset:
        state_.offsetTenths[static_cast<std::size_t>(address - kChannel1Offset)] =
            static_cast<std::int16_t>(value);
        break;
    case kChannel1Type:
    case kChannel2Type:
        state_.type[static_cast<std::size_t>(address - kChannel1Type)] = value;
        break;
    default:
        break;
    }
}

ModuleAnswer ModuleModel::Answer(const ByteArray& request) {
    // Too short to carry a function: an empty answer, so nothing is sent. An unknown function gets
    // exception 01.
    if (request.size() < 4)
        return {};
    switch (request[1]) {
    case kReadHolding:
        return ReadHolding(request);
    case kWriteSingle:
        return WriteSingle(request);
    case kWriteMultiple:
        return WriteMultiple(request);
    default:
        return {ExceptionReply(request[0], request[1], ModbusException::kIllegalFunction), {}};
    }
}

// 03: addr 03 start(2) count(2) CRC -> addr 03 bytes(1) words... CRC
ModuleAnswer ModuleModel::ReadHolding(const ByteArray& request) {
    const std::uint8_t address = request[0];
    // A read request is exactly 8 bytes; any other length gets 03.
    if (request.size() != 8)
        return {ExceptionReply(address, kReadHolding, ModbusException::kIllegalValue), {}};
    const std::uint16_t start = WordAt(request, 2);
    const std::uint16_t count = WordAt(request, 4);
    if (count < 1 || count > kMaxReadCount)
        return {ExceptionReply(address, kReadHolding, ModbusException::kIllegalValue), {}};
    // count ≤ 125 keeps the byte count ≤ 250, within one byte.
    ByteArray reply{address, kReadHolding, static_cast<std::uint8_t>(count * 2)};
    for (int i = 0; i < count; ++i) {
        // reg is an int, so start 0xFFFF with count 2 reaches 0x10000 and gets 02 rather than
        // wrapping to 0.
        const int reg = start + i;
        const auto value =
            reg <= 0xFFFF ? ReadRegister(static_cast<std::uint16_t>(reg)) : std::nullopt;
        // One unmapped register fails the whole read with 02.
        if (!value)
            return {ExceptionReply(address, kReadHolding, ModbusException::kIllegalAddress), {}};
        PushWord(reply, *value);
    }
    return {WithCrc(std::move(reply)), {}};
}

// 06: addr 06 register(2) value(2) CRC; the reply echoes the request.
ModuleAnswer ModuleModel::WriteSingle(const ByteArray& request) {
    const std::uint8_t address = request[0];
    if (request.size() != 8)
        return {ExceptionReply(address, kWriteSingle, ModbusException::kIllegalValue), {}};
    const std::uint16_t reg = WordAt(request, 2);
    const std::uint16_t value = WordAt(request, 4);
    // Checked before storing, so an exception leaves the state unchanged.
    if (const std::uint8_t code = CheckWrite(reg, value))
        return {ExceptionReply(address, kWriteSingle, code), {}};
    ModuleAnswer answer;
    Store(reg, value, answer);
    // The reply is the request itself, CRC included, which has already been checked.
    answer.reply = request;
    return answer;
}

// 10: addr 10 start(2) count(2) bytes(1) words... CRC -> addr 10 start count CRC.
// All registers are checked before any is stored.
ModuleAnswer ModuleModel::WriteMultiple(const ByteArray& request) {
    const std::uint8_t address = request[0];
    if (request.size() < 9)
        return {ExceptionReply(address, kWriteMultiple, ModbusException::kIllegalValue), {}};
    const std::uint16_t start = WordAt(request, 2);
    const std::uint16_t count = WordAt(request, 4);
    const std::size_t byteCount = request[6];
    // count 2 needs a byte count of 4 and a frame of 9 + 4 = 13 bytes.
    if (count < 1 || count > kMaxWriteCount || byteCount != count * 2U ||
        request.size() != 9 + byteCount)
        return {ExceptionReply(address, kWriteMultiple, ModbusException::kIllegalValue), {}};
    // Address faults (02) outrank value faults (03), as in the Modbus state chart.
    if (start + count - 1 > 0xFFFF)
        return {ExceptionReply(address, kWriteMultiple, ModbusException::kIllegalAddress), {}};
    // All addresses are checked before any value, so 02 outranks 03 across the whole range.
    for (int i = 0; i < count; ++i)
        if (!IsWritable(static_cast<std::uint16_t>(start + i)))
            return {ExceptionReply(address, kWriteMultiple, ModbusException::kIllegalAddress), {}};
    // All values are checked before any store, so a rejected request writes nothing.
    for (int i = 0; i < count; ++i)
        if (const std::uint8_t code =
                CheckWrite(static_cast<std::uint16_t>(start + i), WordAt(request, 7 + 2 * i)))
            return {ExceptionReply(address, kWriteMultiple, code), {}};
    ModuleAnswer answer;
    for (int i = 0; i < count; ++i)
        Store(static_cast<std::uint16_t>(start + i), WordAt(request, 7 + 2 * i), answer);
    // The reply echoes the start and count bytes from the request.
    answer.reply =
        WithCrc({address, kWriteMultiple, request[2], request[3], request[4], request[5]});
    return answer;
}
