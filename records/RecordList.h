#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

// One line of the list of records: what a technician looks a record up by.
struct RecordSummary {
    qint64 id = 0;  // the store's own number
    QUuid uid;      // its identity (ShortIdentity)
    QDateTime time; // in UTC: shown in local time
    QString tag;
    QString port;
    int baud = 0;
    int station = 0;
    bool passed = false;
    QString note;
    // Kept in the local file until the shared store takes it.
    bool waiting = false;

    bool operator==(const RecordSummary&) const = default;
};

// Which records to list; newest first always.
struct RecordFilter {
    // Records whose tag holds this text, either case; all when empty.
    QString tagContains;
    // Records made on this day (local time) or later.
    std::optional<QDate> since;
};
