/* Shows that Wine 8.0's SetupAPI lists no device of the Ports class for a
 * COM port that is a link in dosdevices (entered in the serial device map),
 * so the adapter facts SystemPortFacts reads from it (maker, model, serial
 * number) cannot be had under Wine; tst_PortDevices covers their reading.
 *   x86_64-w64-mingw32-gcc -o SetupApiPorts.exe SetupApiPorts.c -lsetupapi -luuid
 *   tests/windows/wine_sim.py --sim build/bin/qx57-sim --prefix PREFIX \
 *       --port COM7:9600 -- SetupApiPorts.exe          -> 0 devices */
#include <stdio.h>
#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

int main(void) {
    HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, NULL, NULL, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        printf("SetupDiGetClassDevs failed: %lu\n", GetLastError());
        return 1;
    }
    SP_DEVINFO_DATA device = {sizeof device};
    DWORD index = 0;
    for (; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        wchar_t id[200] = L"";
        SetupDiGetDeviceInstanceIdW(devices, &device, id, 200, NULL);
        printf("device %lu: %ls\n", index, id);
    }
    printf("%lu devices of the Ports class\n", index);
    SetupDiDestroyDeviceInfoList(devices);
    return 0;
}
