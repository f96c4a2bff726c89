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
    // A new port or module: what was read before no longer holds.
    void Forget() { latest_.clear(); }

signals:
    void Updated(const std::vector<FieldUpdate>& updates);

private:
    std::function<void()> ask_;
    std::map<Field, int> latest_;
};
