/*
 * Fronts the local SQLite file and, when an address is given, a shared server store. A new record
 * goes into the local file first, then Send pushes everything waiting there to the server over one
 * connection and marks what the server took. If the local file fails, the record goes straight to
 * the server. Listing and lookup ask the server first, fall back to the local file, and merge in
 * records that are still waiting. The messages from each step are joined onto lines of their own.
 */
#include "RecordStore.h"

#include <QStandardPaths>
#include <algorithm>

namespace {

constexpr int kServerWaitMs = 10'000;
constexpr int kLeastWaitS = 1;
constexpr int kMostWaitS = 120;

// The local problem first, then the rest, on lines of their own.
QString Joined(const QStringList& parts) {
    // Empty parts are dropped: {"", "a", "b"} gives "a\nb", and all-empty parts give "".
    QStringList present;
    for (const QString& part : parts)
        if (!part.isEmpty())
            present << part;
    return present.join(u'\n');
}

QString UidText(const QUuid& uid) {
    return uid.toString(QUuid::WithoutBraces);
}

template <class Item> bool Holds(const std::vector<Item>& items, const QUuid& uid) {
    return std::any_of(items.begin(), items.end(),
                       [&](const Item& item) { return item.uid == uid; });
}

} // namespace

QString DefaultRecordFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qx57/records.sqlite");
}

int SharedStoreWaitMs() {
    // QX57_STORE_WAIT is in seconds and is used only when it is a whole number from 1 to 120: "30"
    // gives 30000 ms, while "0", "300" or "abc" give the 10 s default.
    bool number = false;
    const int seconds = qEnvironmentVariableIntValue("QX57_STORE_WAIT", &number);
    return number && seconds >= kLeastWaitS && seconds <= kMostWaitS ? seconds * 1000
                                                                     : kServerWaitMs;
}

RecordStore::RecordStore(const QString& localFile) : local_(localFile) {}

RecordStore::RecordStore(const StoreAddress& shared, const QString& localFile, int serverWaitMs)
    : local_(localFile), shared_(std::make_unique<SharedStore>(shared, serverWaitMs)) {}

RecordStore::~RecordStore() = default;

std::unique_ptr<RecordStore> RecordStore::FromAddress(const QString& address, QString& message,
                                                      const QString& localFile, int serverWaitMs) {
    // A blank or whitespace-only address means the local file only. A refused address returns null
    // with the refusal's text in `message`.
    if (address.trimmed().isEmpty())
        return std::make_unique<RecordStore>(localFile);
    auto parsed = ParseStoreAddress(address);
    if (const auto* refusal = std::get_if<AddressRefusal>(&parsed)) {
        message = refusal->message;
        return nullptr;
    }
    return std::make_unique<RecordStore>(std::get<StoreAddress>(parsed), localFile, serverWaitMs);
}

void RecordStore::SetStopCheck(std::function<bool()> stopped) {
    if (shared_)
        shared_->SetStopCheck(std::move(stopped));
}

QDeadlineTimer RecordStore::ServerDeadline() const {
    // A new timer on each call, so each server operation gets the full wait; without a server it
    // has already expired.
    return QDeadlineTimer(shared_ ? shared_->WaitMs() : 0);
}

QString RecordStore::Open() {
    QString notice;
    // Work that does nothing makes or repairs the file. Only the notice is returned, not Run's own
    // result.
    local_.Run([](RecordTable&) { return SqlProblem{}; }, notice);
    return notice;
}

StoreResult RecordStore::Store(const CommissioningRecord& record) {
    QString notice;
    qint64 localId = 0;
    const QString localFailed = local_.Run(
        [&](RecordTable& table) { return table.Insert(record, Shared(), localId); }, notice);
    // With the local file as the only store, the local insert is the whole outcome.
    if (!shared_) {
        if (!localFailed.isEmpty())
            return {StoreResult::Outcome::NotStored, record.uid,
                    Joined({QStringLiteral("记录未保存: ") + localFailed, notice})};
        return {StoreResult::Outcome::Stored, record.uid, notice};
    }
    if (!localFailed.isEmpty()) {
        // Nothing waits locally for it: straight to the server, the store
        // the user chose.
        qint64 sharedId = 0;
        const SqlProblem problem =
            shared_->Run([&](RecordTable& table) { return table.Insert(record, false, sharedId); },
                         ServerDeadline());
        if (!problem)
            return {StoreResult::Outcome::Stored, record.uid,
                    Joined({QStringLiteral("记录已存入服务器, 但未能在本机留底: ") + localFailed,
                            notice})};
        return {StoreResult::Outcome::NotStored, record.uid,
                Joined({QStringLiteral("记录未保存: ") + shared_->Message(problem), localFailed,
                        notice})};
    }
    bool sent = false;
    SqlProblem problem;
    // Send also carries any older waiting records. `sent` tells whether this one reached the
    // server, either now or through another bench.
    const QString sendFailed = Send(record.uid, sent, problem);
    if (sent)
        return {StoreResult::Outcome::Stored, record.uid, Joined({notice, sendFailed})};
    // When the send was stopped, its failure text is left out, since the kept message already says
    // it was interrupted.
    const QString kept =
        problem.kind == SqlProblem::Kind::Stopped
            ? QStringLiteral("已中断: 记录 %1 已保存在本机 %2, 尚未送到记录服务器, "
                             "将在下次保存时发送")
            : QStringLiteral("记录 %1 已保存在本机 %2, 将在下次保存时发送");
    return {StoreResult::Outcome::KeptLocally, record.uid,
            Joined({problem.kind == SqlProblem::Kind::Stopped ? QString() : sendFailed,
                    kept.arg(ShortIdentity(record.uid), local_.Path()), notice})};
}

QString RecordStore::Send(const QUuid& uid, bool& sent, SqlProblem& problem) {
    if (!shared_)
        return QString();
    QString notice;
    std::vector<CommissioningRecord> waiting;
    if (const QString failed =
            local_.Read([&](RecordTable& table) { return table.Waiting(waiting); }, notice);
        !failed.isEmpty())
        return Joined({failed, notice});
    // Not waiting any more: a bench sharing the file sent it meanwhile.
    sent = !uid.isNull() && !Holds(waiting, uid);
    // With nothing waiting there is nothing to send, and no server connection is made.
    if (waiting.empty())
        return notice;
    // All of them within one wait: a server that does not answer costs the
    // wait once, however many records wait.
    std::vector<QUuid> taken;
    // If an insert fails, the work stops there. Records taken before it stay in `taken` and are
    // marked; the rest keep waiting for the next send.
    problem = shared_->Run(
        [&](RecordTable& table) {
            for (const CommissioningRecord& record : waiting) {
                if (std::find(taken.begin(), taken.end(), record.uid) != taken.end())
                    continue; // taken before the connection was made anew
                qint64 id = 0;
                if (SqlProblem failed = table.Insert(record, false, id))
                    return failed;
                taken.push_back(record.uid);
            }
            return SqlProblem{};
        },
        ServerDeadline());
    // The record counts as sent if another bench took it or this call's inserts did.
    sent = sent || std::find(taken.begin(), taken.end(), uid) != taken.end();
    // A crash before the marks are cleared leaves them marked: they go
    // again, and the server keeps each once.
    QString markFailed;
    // The local file is written only when the server took something.
    if (!taken.empty())
        markFailed = local_.Run(
            [&](RecordTable& table) {
                for (const QUuid& done : taken)
                    if (SqlProblem failed = table.MarkSent(done))
                        return failed;
                return SqlProblem{};
            },
            notice, LocalStore::Durability::Lazy);
    return Joined({shared_->Message(problem), markFailed, notice});
}

QString RecordStore::SendWaiting() {
    bool sent = false;
    SqlProblem problem;
    return Send(QUuid(), sent, problem);
}

template <class Item>
Listing<Item> RecordStore::Gather(
    const std::function<SqlProblem(RecordTable&, RecordTable::Scope, std::vector<Item>&)>& fetch) {
    Listing<Item> result;
    QString notice;
    const auto local = [&](RecordTable::Scope scope, std::vector<Item>& items) {
        return local_.Read([&](RecordTable& table) { return fetch(table, scope, items); }, notice);
    };
    if (!shared_) {
        // Without a server the local file is the whole list; on failure no partial list is
        // returned.
        const QString failed = local(RecordTable::Scope::All, result.records);
        result.ok = failed.isEmpty();
        if (!result.ok)
            result.records.clear();
        result.message = Joined({failed, notice});
        return result;
    }
    const SqlProblem problem = shared_->Run(
        [&](RecordTable& table) { return fetch(table, RecordTable::Scope::All, result.records); },
        ServerDeadline());
    // On this path ok is never set to true, so callers can tell the local fallback list from the
    // server's.
    if (problem) {
        // What this bench holds: its own records, those still to be sent marked.
        result.records.clear();
        const QString failed = local(RecordTable::Scope::All, result.records);
        result.message = Joined(
            {shared_->Message(problem),
             failed.isEmpty()
                 ? QStringLiteral("以下只是本机记录文件 %1 中的记录, 标有待发送的尚未送到服务器")
                       .arg(local_.Path())
                 : failed,
             notice});
        return result;
    }
    result.ok = true;
    std::vector<Item> waiting;
    // A failed local read still leaves ok true: the server's list stands and the failure goes into
    // the message.
    const QString failed = local(RecordTable::Scope::Waiting, waiting);
    // One the server holds already (taken before a crash cleared its mark)
    // is listed once, as the server's.
    for (Item& item : waiting)
        if (!Holds(result.records, item.uid))
            result.records.push_back(std::move(item));
    // Newest first; the sort is stable, so records with equal times keep the server-then-local
    // order.
    std::stable_sort(result.records.begin(), result.records.end(),
                     [](const Item& a, const Item& b) { return a.time > b.time; });
    result.message = Joined({failed, notice});
    return result;
}

ListResult RecordStore::List(const RecordFilter& filter) {
    return Gather<RecordSummary>(
        [&](RecordTable& table, RecordTable::Scope scope, std::vector<RecordSummary>& out) {
            return table.List(filter, scope, out);
        });
}

WholeListResult RecordStore::ListWhole(const RecordFilter& filter) {
    return Gather<CommissioningRecord>(
        [&](RecordTable& table, RecordTable::Scope scope, std::vector<CommissioningRecord>& out) {
            return table.ListWhole(filter, scope, out);
        });
}

LoadResult RecordStore::Load(const QUuid& uid) {
    return Find(UidText(uid));
}

LoadResult RecordStore::Find(const QString& identity) {
    const std::optional<QString> prefix = UidPrefix(identity);
    if (!prefix)
        return {std::nullopt,
                QStringLiteral("记录标识应为至少 8 位十六进制数字 (qx57ctl records 的第一列): %1")
                    .arg(identity)};
    // Two are enough to tell one from many.
    const auto find = [&](RecordTable& table, std::vector<CommissioningRecord>& found) {
        return table.Find(*prefix, 2, found);
    };
    const auto one = [&](std::vector<CommissioningRecord>& found,
                         const QString& message) -> LoadResult {
        // For example, two records starting 1a2b3c4d: the message names both and asks for more
        // digits. front() is reached only when at least one record was found.
        if (found.size() > 1)
            return {std::nullopt,
                    Joined({QStringLiteral("有多条记录的标识以 %1 开头 (%2, %3 …), 请多写几位")
                                .arg(*prefix, UidText(found[0].uid), UidText(found[1].uid)),
                            message})};
        return {std::move(found.front()), message};
    };
    std::vector<CommissioningRecord> found;
    QString serverSaid;
    if (shared_) {
        const SqlProblem problem =
            shared_->Run([&](RecordTable& table) { return find(table, found); }, ServerDeadline());
        // When the server has a match, its record wins and the local file is not read.
        if (!problem && !found.empty())
            return one(found, QString());
        // Both a failure and an empty answer fall through to the local file.
        serverSaid = shared_->Message(problem);
        found.clear();
    }
    // The only store; or where a record waits to be sent, and a copy of
    // this bench's own when the server cannot be had.
    QString notice;
    const QString failed =
        local_.Read([&](RecordTable& table) { return find(table, found); }, notice);
    // A local hit after a server message adds that the record came from the local file.
    if (!found.empty())
        return one(found,
                   Joined({serverSaid.isEmpty()
                               ? QString()
                               : serverSaid +
                                     QStringLiteral(", 记录取自本机记录文件 %1").arg(local_.Path()),
                           notice}));
    QString none;
    // The not-found text is given only when the local read itself worked. It names the local file
    // when the server also had something to say.
    if (failed.isEmpty())
        none = serverSaid.isEmpty() ? QStringLiteral("没有标识为 %1 的记录").arg(identity.trimmed())
                                    : QStringLiteral("本机记录文件 %1 中也没有标识为 %2 的记录")
                                          .arg(local_.Path(), identity.trimmed());
    return {std::nullopt, Joined({serverSaid, failed, none, notice})};
}
