#include "PortDevices.h"
#include "PortSource.h"

// <windows.h> first: SetupAPI's headers need its types.
#include <windows.h>

#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

namespace {

// A text property of one device; empty when it has none.
QString DeviceText(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t text[512];
    DWORD type = 0;
    DWORD bytes = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type,
                                           reinterpret_cast<BYTE*>(text), sizeof text, &bytes) ||
        type != REG_SZ)
        return QString();
    // The text need not end in a null.
    return QString::fromWCharArray(text, static_cast<int>(bytes / sizeof(wchar_t)))
        .section(QChar(0), 0, 0);
}

// The COM name a device of the Ports class was given: the PortName value of
// its device key.
QString DevicePortName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return QString();
    wchar_t name[64];
    DWORD bytes = sizeof name;
    DWORD type = 0;
    const bool read = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                       reinterpret_cast<BYTE*>(name), &bytes) == ERROR_SUCCESS &&
                      type == REG_SZ;
    RegCloseKey(key);
    return read ? QString::fromWCharArray(name, static_cast<int>(bytes / sizeof(wchar_t)))
                      .section(QChar(0), 0, 0)
                : QString();
}

// The present devices of the Ports class (COM and LPT ports), as SetupAPI
// tells them.
QList<PortDevice> SetupApiPortDevices() {
    QList<PortDevice> found;
    HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return found;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        PortDevice port;
        port.portName = DevicePortName(devices, device);
        if (port.portName.isEmpty())
            continue;
        port.maker = DeviceText(devices, device, SPDRP_MFG);
        port.friendlyName = DeviceText(devices, device, SPDRP_FRIENDLYNAME);
        port.description = DeviceText(devices, device, SPDRP_DEVICEDESC);
        wchar_t id[MAX_DEVICE_ID_LEN];
        if (SetupDiGetDeviceInstanceIdW(devices, &device, id, MAX_DEVICE_ID_LEN, nullptr))
            port.instanceId = QString::fromWCharArray(id);
        found.append(port);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return found;
}

} // namespace

// The system's serial device map: one value per port whose driver has
// started, its data the COM name ("COM3"). USB adapters enter and leave it
// as they are plugged in and pulled out.
QStringList SystemSerialPorts() {
    QStringList names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return names; // no serial port has ever been there
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD nameLength = sizeof valueName / sizeof valueName[0];
        wchar_t data[64];
        DWORD dataBytes = sizeof data;
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // The data need not end in a null.
        names << QString::fromWCharArray(data, static_cast<int>(dataBytes / sizeof(wchar_t)))
                     .section(QChar(0), 0, 0);
    }
    RegCloseKey(key);
    return names;
}

// The ports of the serial device map, with what SetupAPI knows of the
// adapter behind each; a port it does not list (a virtual one) is its name.
QList<PortFacts> SystemPortFacts() {
    return PortFactsOf(SystemSerialPorts(), SetupApiPortDevices());
}
