#pragma once

#include "ModuleFields.h"

#include <QObject>
#include <functional>
#include <map>
#include <optional>
#include <vector>

Q_DECLARE_METATYPE(std::vector<FieldUpdate>)

// The module's values as the window last decoded them, for the windows
// beside the main one (checks, the commissioning record): they listen to
// every value as it comes and ask for fresh temperatures through the
// window's one request queue.
class LiveReadings : public QObject {
    Q_OBJECT
public:
    // `askTemperatures` queues the reads of both channels and the module.
    explicit LiveReadings(std::function<void()> askTemperatures, QObject* parent = nullptr);

    // The last value decoded for the field since the port was opened.
    std::optional<FieldUpdate> Latest(Field field) const;
    // Queues a read of both channel temperatures and the module temperature.
    void AskTemperatures() { ask_(); }

    // The window decoded these values.
    void Take(const std::vector<FieldUpdate>& updates);
    // A write went out to these fields: until they are read again, what the
    // module holds there is not known (its echo of the write is no reading).
    void Drop(const std::vector<Field>& fields);
    // A new port or module: what was read before no longer holds.
    void Forget();

signals:
    void Updated(const std::vector<FieldUpdate>& updates);
    void Dropped(const std::vector<Field>& fields);
    // Forget(): the values taken so far were another port's or module's.
    void Forgotten();

private:
    std::function<void()> ask_;
    std::map<Field, int> latest_;
};
