#pragma once

#include "ByteArray.h"
#include "RegisterMap.h"

#include <QString>
#include <cstdint>
#include <vector>

// What a reply puts into one field: a text for text boxes, a list position
// for the drop-down lists (baud rate and the two thermocouple types).
struct FieldUpdate {
    Field field;
    QString text;
    int listPosition = -1;

    bool operator==(const FieldUpdate&) const = default;
};

// Decodes a reply that passed its CRC check, under the request code that was
// pending. A reply decodes only when it answers that read: function 03, a
// byte count and a length covering every register asked for. Anything else
// (writes, exceptions, echoes, short replies) gives no update. List positions
// the list does not hold are left out, so the list keeps its selection.
std::vector<FieldUpdate> DecodeReply(RequestCode pendingCmd, const ByteArray& arrRecv);

// What a temperature field shows for the module's error value (open sensor).
inline const QString kErrorText = QStringLiteral("错误");

// True when a reply answers the read `pendingCmd`: function 03, a byte count
// and a length covering every register asked for.
bool ReplyAnswers(RequestCode pendingCmd, const ByteArray& reply);
