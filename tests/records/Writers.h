#pragma once

#include <QString>
#include <QStringList>

// Runs qx57_record_writer once per tag prefix, all at the same time, each
// storing `count` records into `file` (and `address` when given); false
// and `why` when one did not store all of its records.
bool RunWritersAtOnce(const QStringList& prefixes, int count, const QString& file,
                      const QString& address, QString& why);
