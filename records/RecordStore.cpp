#include "RecordStore.h"

#include <QStandardPaths>

namespace {

// The local problem first, then the rest, on lines of their own.
QString Joined(const QStringList& parts) {
    QStringList present;
    for (const QString& part : parts)
        if (!part.isEmpty())
            present << part;
    return present.join(u'\n');
}

} // namespace

QString DefaultRecordFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qx57/records.sqlite");
}

RecordStore::RecordStore(const QString& localFile) : local_(localFile) {}

RecordStore::RecordStore(const StoreAddress& shared, const QString& localFile)
    : local_(localFile), shared_(std::make_unique<SharedStore>(shared)) {}

RecordStore::~RecordStore() = default;

std::unique_ptr<RecordStore> RecordStore::FromAddress(const QString& address, QString& message,
                                                      const QString& localFile) {
    if (address.trimmed().isEmpty())
        return std::make_unique<RecordStore>(localFile);
    auto parsed = ParseStoreAddress(address);
    if (const auto* refusal = std::get_if<AddressRefusal>(&parsed)) {
        message = refusal->message;
        return nullptr;
    }
    return std::make_unique<RecordStore>(std::get<StoreAddress>(parsed), localFile);
}

QString RecordStore::Open() {
    QString notice;
    local_.Run([](RecordTable&) { return SqlProblem{}; }, notice);
    return notice;
}

StoreResult RecordStore::Store(const CommissioningRecord& record) {
    QString notice;
    qint64 localId = 0;
    const QString localFailed = local_.Run(
        [&](RecordTable& table) { return table.Insert(record, Shared(), localId); }, notice);
    if (!shared_) {
        if (!localFailed.isEmpty())
            return {StoreResult::Outcome::NotStored, 0,
                    Joined({QStringLiteral("记录未保存: ") + localFailed, notice})};
        return {StoreResult::Outcome::Stored, localId, notice};
    }
    if (!localFailed.isEmpty()) {
        // Nothing waits locally for it: straight to the server, the store
        // the user chose.
        qint64 sharedId = 0;
        const QString sharedFailed =
            shared_->Run([&](RecordTable& table) { return table.Insert(record, false, sharedId); });
        if (sharedFailed.isEmpty())
            return {StoreResult::Outcome::Stored, sharedId,
                    Joined({QStringLiteral("记录已存入服务器, 但未能在本机留底: ") + localFailed,
                            notice})};
        return {StoreResult::Outcome::NotStored, 0,
                Joined({QStringLiteral("记录未保存: ") + sharedFailed, localFailed, notice})};
    }
    qint64 sharedId = 0;
    const QString sendFailed = Send(record.uid, sharedId);
    if (sharedId != 0)
        return {StoreResult::Outcome::Stored, sharedId, Joined({notice, sendFailed})};
    return {
        StoreResult::Outcome::KeptLocally, localId,
        Joined({sendFailed +
                    QStringLiteral("\n记录已保存在本机 %1, 将在下次保存时发送").arg(local_.Path()),
                notice})};
}

QString RecordStore::Send(const QUuid& uid, qint64& sentId) {
    if (!shared_)
        return QString();
    QString notice;
    std::vector<CommissioningRecord> waiting;
    if (const QString failed =
            local_.Run([&](RecordTable& table) { return table.Waiting(waiting); }, notice);
        !failed.isEmpty())
        return Joined({failed, notice});
    for (const CommissioningRecord& record : waiting) {
        qint64 id = 0;
        if (const QString failed =
                shared_->Run([&](RecordTable& table) { return table.Insert(record, false, id); });
            !failed.isEmpty())
            return Joined({failed, notice});
        if (record.uid == uid)
            sentId = id;
        // A crash here leaves it marked: it goes again, and the server
        // keeps it once.
        if (const QString failed =
                local_.Run([&](RecordTable& table) { return table.MarkSent(record.uid); }, notice,
                           LocalStore::Durability::Lazy);
            !failed.isEmpty())
            return Joined({failed, notice});
    }
    return notice;
}

QString RecordStore::SendWaiting() {
    qint64 unused = 0;
    return Send(QUuid(), unused);
}

ListResult RecordStore::List(const RecordFilter& filter) {
    ListResult result;
    const auto work = [&](RecordTable& table) { return table.List(filter, result.records); };
    QString notice;
    const QString failed = shared_ ? shared_->Run(work) : local_.Run(work, notice);
    result.ok = failed.isEmpty();
    result.message = Joined({failed, notice});
    return result;
}

LoadResult RecordStore::Load(qint64 id) {
    LoadResult result;
    CommissioningRecord record;
    bool found = false;
    const auto work = [&](RecordTable& table) { return table.Load(id, record, found); };
    QString notice;
    const QString failed = shared_ ? shared_->Run(work) : local_.Run(work, notice);
    if (found)
        result.record = std::move(record);
    else if (failed.isEmpty())
        result.message = QStringLiteral("没有编号为 %1 的记录").arg(id);
    result.message = Joined({failed, result.message, notice});
    return result;
}
