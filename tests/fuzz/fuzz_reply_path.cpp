// Drives the whole reply path with random bursts under every request code:
// the port object's poll gathers the bytes, the reply timer fetches them,
// the request cycle checks and decodes them. A burst that fails its CRC must
// leave no trace; one that passes is logged once. The reply length rule
// that lets qx57ctl end a reply early sees the same bursts.
#include "FakeSerialLibrary.h"
#include "FrameCodec.h"
#include "RegisterMap.h"
#include "ReplyLength.h"
#include "RequestCycle.h"
#include "TestBytes.h"
#include "UiTimer.h"
#include "VirtualClock.h"
#include "cComm.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::array<int, 14> kCodes{-1, 0, 2, 3, 6, 8, 9, 10, 20, 21, 28, 31, 32, 35};

class RecordingView : public RequestCycleView {
public:
    int entries = 0;
    int updates = 0;
    void AppendMonitor(const QString&) override { ++entries; }
    void ShowMessage(const QString&) override {}
    void ApplyFieldUpdates(const std::vector<FieldUpdate>& u) override {
        updates += static_cast<int>(u.size());
    }
};

struct Rig {
    FakeSerialLibrary library;
    VirtualClock ticks;
    UiTimer pollTimer{UiTimer::Mode::Manual};
    UiTimer replyTimer{UiTimer::Mode::Manual};
    RecordingView view;
    cComm comm{library, ticks};
    RequestCycle cycle{comm, replyTimer, view};

    Rig() {
        library.openable = {1};
        comm.InitObject(&pollTimer);
        comm.OpenComm(1, 9600);
        cycle.AllowMonitor = true;
    }
};

// Whatever the rule takes as a whole answer is the start of the burst, as
// long as its header says, with a good CRC; a burst that is exactly such a
// frame is always taken.
void CheckLengthRule(const ByteArray& burst) {
    for (const std::uint8_t function : {0x03, 0x06, 0x10}) {
        const ReplyLength length = AnswerLength(burst, function);
        const auto whole = WholeAnswer(burst, function);
        const bool known = length.state == ReplyLength::State::Known;
        if (whole && (!known || whole->size() != static_cast<std::size_t>(length.bytes) ||
                      !std::equal(whole->begin(), whole->end(), burst.begin()) ||
                      !CheckCRC(*whole, length.bytes)))
            std::abort();
        if (!whole && known && burst.size() == static_cast<std::size_t>(length.bytes) &&
            CheckCRC(burst, length.bytes))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_reply_path";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Rig rig;
    if (size < 1)
        return 0;
    const auto code = static_cast<RequestCode>(kCodes[data[0] % kCodes.size()]);
    const ByteArray burst(data + 1, data + size);

    // A request starts from a clean line, as SendCommand makes it; bytes left
    // over under code -1 would otherwise join this burst.
    rig.comm.DiscardInput();
    rig.cycle.PendingCmd = code;
    rig.view.entries = 0;
    rig.library.Queue(ToQByteArray(burst));
    // Poll until the burst is in and its silence has been seen.
    for (int i = 0; i < 64 && !rig.library.incoming.empty(); ++i) {
        rig.pollTimer.Fire();
        rig.ticks.Advance(50);
    }
    for (int i = 0; i < 4; ++i) {
        rig.ticks.Advance(50);
        rig.pollTimer.Fire();
    }
    rig.replyTimer.Fire();

    const bool valid = code != RequestCode::AutoDetect && !burst.empty() &&
                       burst.size() <= static_cast<std::size_t>(cComm::kDataBuffSize) &&
                       CheckCRC(burst, static_cast<int>(burst.size()));
    if (rig.view.entries != (valid ? 1 : 0))
        std::abort();
    CheckLengthRule(burst);
    return 0;
}
