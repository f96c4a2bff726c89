#pragma once

#include "ByteArray.h"

#include <QByteArray>
#include <QString>

// Wire bytes in tests. They are held as QByteArray, the form Qt's devices and
// the scripted library take; ToBytes gives the port object's ByteArray.
// A text that spells no bytes gives none, with a warning naming it, so the
// test fails where the bytes are compared.

ByteArray ToBytes(const QByteArray& raw);
QByteArray ToQByteArray(const ByteArray& bytes);

// The bytes a hex text spells: "00 03 0A" or "00030A".
QByteArray HexBytes(const QString& text);

// The frame a command text goes on the wire as: its bytes and their CRC.
QByteArray Framed(const QString& commandText);
// The same as the port object's ByteArray.
ByteArray FramedBytes(const QString& commandText);

// "00 03 0A": the bytes as the monitor shows them.
QString HexText(const QByteArray& bytes);
QString HexText(const ByteArray& bytes);
