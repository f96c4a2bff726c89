#include "StopSignals.h"

#include <QObject>
#include <QWinEventNotifier>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include <windows.h>

namespace StopSignals {
namespace {

// Manual reset: once stopped, every later wait sees it.
HANDLE stopEvent = nullptr;
// Auto reset: set at each stop, for the event loop.
HANDLE stopNews = nullptr;
// Manual reset: the program has done what the stop asked.
HANDLE doneEvent = nullptr;
std::atomic<int> stops{0};

// Windows ends the program this long after the console is closed.
constexpr DWORD kCloseGraceMs = 4500;

BOOL WINAPI OnControl(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        stops.fetch_add(1);
        SetEvent(stopEvent);
        SetEvent(stopNews);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The program ends when this returns: it is given the time Windows
        // allows to finish the write on the line and say what it did.
        stops.fetch_add(1);
        SetEvent(stopEvent);
        SetEvent(stopNews);
        WaitForSingleObject(doneEvent, kCloseGraceMs);
        return TRUE;
    default:
        return FALSE;
    }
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
    stopNews = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    doneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stopEvent && stopNews && doneEvent)
        SetConsoleCtrlHandler(OnControl, TRUE);
}

bool Pending() {
    return stopEvent && WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0;
}

int Count() {
    return stops.load();
}

void Notify(QObject* context, std::function<void(int count)> onStop) {
    if (!stopNews)
        return;
    auto* notifier = new QWinEventNotifier(stopNews, context);
    QObject::connect(notifier, &QWinEventNotifier::activated, context,
                     [onStop = std::move(onStop)] { onStop(stops.load()); });
}

void Done() {
    if (doneEvent)
        SetEvent(doneEvent);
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
