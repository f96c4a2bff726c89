#include "PortSource.h"

#include <windows.h>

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

// The COM names alone for now: the adapter's maker, model and serial number
// live in the SetupAPI device properties, which are not read yet.
QList<PortFacts> SystemPortFacts() {
    QList<PortFacts> ports;
    for (const QString& name : SystemSerialPorts())
        ports.append(PortFacts{name, {}, {}, {}, {}});
    return ports;
}
