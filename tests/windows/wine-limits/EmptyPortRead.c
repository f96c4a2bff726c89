/* Shows two ways Wine 8.0's COM ports differ from Windows' on a line
 * without modem-control lines (a pseudo-terminal linked as dosdevices/com7):
 * - an overlapped ReadFile with ReadIntervalTimeout MAXDWORD and no total
 *   timeouts, which Windows ends at once with the bytes at hand (none),
 *   stays pending while nothing comes;
 * - WaitCommEvent(EV_RXCHAR | EV_ERR) ends at once, aborted (995), since
 *   the port's modem status cannot be read.
 * WinSerialLibrary reads only what ClearCommError says has come, and
 * watches again after an aborted wait.
 *   x86_64-w64-mingw32-gcc -o EmptyPortRead.exe EmptyPortRead.c
 *   tests/windows/wine_sim.py --sim build/bin/qx57-sim --prefix PREFIX \
 *       --port COM7:9600 -- EmptyPortRead.exe */
#include <stdio.h>
#include <windows.h>

static void TryRead(HANDLE port, HANDLE event, const char* when) {
    OVERLAPPED io = {0};
    io.hEvent = event;
    ResetEvent(event);
    char buf[64];
    DWORD got = 0;
    const BOOL done = ReadFile(port, buf, sizeof buf, &got, &io);
    const DWORD error = done ? 0 : GetLastError();
    const DWORD waited = done ? WAIT_OBJECT_0 : WaitForSingleObject(event, 2000);
    printf("%s: ReadFile %s (error %lu), %s\n", when, done ? "ended" : "did not end", error,
           waited == WAIT_OBJECT_0 ? "ended" : "still pending after 2 s");
    if (waited != WAIT_OBJECT_0) {
        CancelIoEx(port, &io);
        GetOverlappedResult(port, &io, &got, TRUE);
    }
}

int main(void) {
    HANDLE port = CreateFileA("\\\\.\\COM7", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, NULL);
    if (port == INVALID_HANDLE_VALUE) {
        printf("COM7 does not open: %lu\n", GetLastError());
        return 1;
    }
    COMMTIMEOUTS timeouts = {0};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    SetCommTimeouts(port, &timeouts);
    HANDLE readEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE watchEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    TryRead(port, readEvent, "nothing has come");

    SetCommMask(port, EV_RXCHAR | EV_ERR);
    OVERLAPPED watch = {0};
    watch.hEvent = watchEvent;
    DWORD mask = 0;
    if (!WaitCommEvent(port, &mask, &watch) && GetLastError() == ERROR_IO_PENDING)
        WaitForSingleObject(watchEvent, 1000);
    DWORD ignored = 0;
    const BOOL watched = GetOverlappedResult(port, &watch, &ignored, FALSE);
    printf("WaitCommEvent: %s (error %lu), mask %lu\n", watched ? "an event" : "ended without one",
           watched ? 0 : GetLastError(), mask);
    CloseHandle(port);
    return 0;
}
