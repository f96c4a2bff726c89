#include "StopSignals.h"

#include <mutex>
#include <optional>
#include <thread>

#include <windows.h>

namespace StopSignals {
namespace {

// Manual reset: once stopped, every later wait sees it.
HANDLE stopEvent = nullptr;

BOOL WINAPI OnControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE; // closing the console ends the program as usual
    SetEvent(stopEvent);
    return TRUE;
}

// Standard input is read by a thread of its own: a pipe has no handle to
// wait on, and a console's signals every key, not each line.
struct Input {
    std::mutex mutex;
    bool lineSeen = false;
    bool ended = false;
    HANDLE news = nullptr; // auto reset: set after each line and at the end
};
Input input;

void ReadInput() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[256];
    for (;;) {
        DWORD n = 0;
        const bool ok = ReadFile(in, buffer, sizeof buffer, &n, nullptr);
        // Ctrl+C cuts a console read short; that is a stop, not the end.
        if (!ok && GetLastError() == ERROR_OPERATION_ABORTED)
            continue;
        const std::lock_guard lock(input.mutex);
        if (!ok || n == 0) {
            input.ended = true;
            SetEvent(input.news);
            return;
        }
        for (DWORD i = 0; i < n; ++i)
            input.lineSeen = input.lineSeen || buffer[i] == '\n';
        if (input.lineSeen)
            SetEvent(input.news);
    }
}

void WatchInput() {
    if (input.news)
        return;
    input.news = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // It blocks in its read for good; the process ends without it.
    std::thread(ReadInput).detach();
}

// A line or the end, once each, as the reader left them.
std::optional<Wake> TakeInput() {
    const std::lock_guard lock(input.mutex);
    if (input.lineSeen) {
        input.lineSeen = false;
        return Wake::Line;
    }
    if (input.ended)
        return Wake::EndOfInput;
    return std::nullopt;
}

} // namespace

void Install() {
    if (stopEvent)
        return;
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stopEvent)
        SetConsoleCtrlHandler(OnControl, TRUE);
}

bool Pending() {
    return stopEvent && WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0;
}

Wake Wait(int timeoutMs, bool watchInput) {
    if (Pending())
        return Wake::Stop;
    if (watchInput) {
        WatchInput();
        if (const auto wake = TakeInput())
            return *wake;
    }
    HANDLE handles[2];
    DWORD count = 0;
    if (stopEvent)
        handles[count++] = stopEvent;
    if (watchInput)
        handles[count++] = input.news;
    const DWORD waitMs = timeoutMs < 0 ? 0 : static_cast<DWORD>(timeoutMs);
    if (count == 0) {
        Sleep(waitMs);
        return Wake::Timeout;
    }
    WaitForMultipleObjects(count, handles, FALSE, waitMs);
    if (Pending())
        return Wake::Stop;
    if (watchInput)
        if (const auto wake = TakeInput())
            return *wake;
    return Wake::Timeout;
}

} // namespace StopSignals
