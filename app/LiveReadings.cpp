/*
 * Keeps the last decoded value of each field in a map and repeats every change as a signal, so
 * other windows can ask for a value or follow it.
 */
#include "LiveReadings.h"

LiveReadings::LiveReadings(std::function<void()> askTemperatures, QObject* parent)
    : QObject(parent), ask_(std::move(askTemperatures)) {
    // Registers the vector type so that Updated can travel through queued connections.
    qRegisterMetaType<std::vector<FieldUpdate>>();
}

std::optional<FieldUpdate> LiveReadings::Latest(Field field) const {
    const auto found = latest_.find(field);
    if (found == latest_.end())
        return std::nullopt;
    return FieldUpdate{field, found->second};
}

void LiveReadings::Take(const std::vector<FieldUpdate>& updates) {
    for (const FieldUpdate& update : updates)
        latest_[update.field] = update.value;
    emit Updated(updates);
}

void LiveReadings::Forget() {
    latest_.clear();
    emit Forgotten();
}

void LiveReadings::Drop(const std::vector<Field>& fields) {
    for (const Field field : fields)
        latest_.erase(field);
    emit Dropped(fields);
}
