/* Shows that a Windows program under Wine cannot wait for a Linux program it
 * starts: CreateProcess runs it, but its process handle never signals.
 *   x86_64-w64-mingw32-gcc -o UnixProcessWait.exe UnixProcessWait.c
 *   wine UnixProcessWait.exe '\usr\bin\true'     -> wait timed out
 *   wine UnixProcessWait.exe 'cmd /c exit 3'     -> wait ended, exit code 3
 * Wine 8.0 (Debian 12): the tests that run pymodbus or pdftotext from the
 * Windows build skip those cases. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: UnixProcessWait COMMAND-LINE\n");
        return 2;
    }
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, argv[1], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        printf("CreateProcess failed: %lu\n", GetLastError());
        return 1;
    }
    const DWORD waited = WaitForSingleObject(process.hProcess, 5000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    printf("%s: wait %s, exit code %lu\n", argv[1], waited == WAIT_OBJECT_0 ? "ended" : "timed out",
           code);
    return waited == WAIT_OBJECT_0 ? 0 : 1;
}
