#pragma once

#include "ByteArray.h"

#include <QByteArray>

// Wire bytes in the two forms tests hold them: the port object's ByteArray
// and the QByteArray that Qt's devices and the scripted library take.
inline ByteArray ToBytes(const QByteArray& raw) {
    return ByteArray(raw.begin(), raw.end());
}

inline QByteArray ToQByteArray(const ByteArray& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}
