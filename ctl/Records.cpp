#include "CtlSession.h"

#include "ExitCode.h"
#include "FileProblem.h"
#include "ProfileCompare.h"
#include "RecordLines.h"
#include "RecordStore.h"
#include "RecordValues.h"
#include "StopSignals.h"

namespace {

const QString kModuleNumber = QStringLiteral("{n}");

} // namespace

int CtlSession::OpenStore() {
    if (store_)
        return ExitCode::kSuccess;
    QString message;
    store_ = RecordStore::FromAddress(options_.store, message);
    if (!store_) {
        out_.Message(message);
        return ExitCode::kUsage;
    }
    // Listing and reporting only read: the file is left as it is, or not
    // made, and a folder that cannot be written is no obstacle.
    if (options_.command != QLatin1String("apply"))
        return ExitCode::kSuccess;
    // Now, before a port is open: Wine's loader stalls when the database
    // driver is first loaded while a serial port is open. What goes wrong is
    // told when a record is stored.
    if (const QString notice = store_->Open(); !notice.isEmpty())
        out_.Message(notice);
    return ExitCode::kSuccess;
}

std::optional<CommissioningRecord> CtlSession::RecordFor(int number,
                                                         const JobResult& result) const {
    // A module that was not read has nothing to record.
    if (options_.noRecord || !result.found)
        return std::nullopt;
    CommissioningRecord record = CommissioningRecord::New();
    record.port = portName_;
    record.baud = options_.baud;
    record.tag = options_.tag;
    if (number > 0)
        record.tag.replace(kModuleNumber, QString::number(number));
    record.note = options_.note;
    PutJobResult(record, result);
    // The readings at hand-over; qx57ctl keeps no trend to judge them by.
    for (const FieldUpdate& value : result.asLeft)
        if (FactsOf(value.field).kind == FieldKind::Temperature)
            record.readings.push_back({RecordValueOf(value), TrendState::None});
    record.ranges = RangeWarningsOf(result.asLeft);
    return record;
}

bool CtlSession::StoreRecord(int number, const std::optional<CommissioningRecord>& record) {
    if (!record)
        return true;
    if (store_->Shared()) {
        // Ctrl+C while the server is waited on ends the wait; the record
        // stays waiting in the local file, and the bench stops.
        StopSignals::Install();
        store_->SetStopCheck([] { return StopSignals::Pending(); });
    }
    const StoreResult stored = store_->Store(*record);
    const QString module = number > 0 ? QStringLiteral("模块 %1: ").arg(number) : QString();
    if (!stored.message.isEmpty())
        out_.Message(module + stored.message);
    return stored.outcome != StoreResult::Outcome::NotStored;
}

int CtlSession::Records() {
    if (const int exit = OpenStore())
        return exit;
    const RecordFilter filter{options_.tag, options_.since};
    // Told first: a server not had, the list then being this bench's own.
    const auto show = [this](const auto& list, const auto& put) {
        if (!list.message.isEmpty())
            out_.Message(list.message);
        for (const auto& record : list.records)
            put(record);
        return list.ok ? ExitCode::kSuccess : ExitCode::kNotRecorded;
    };
    if (out_.Json())
        return show(store_->ListWhole(filter),
                    [this](const CommissioningRecord& record) { out_.Object(RecordJson(record)); });
    return show(store_->List(filter),
                [this](const RecordSummary& summary) { out_.Line(RecordLine(summary)); });
}

int CtlSession::Report(const QString& identity) {
    if (!UidPrefix(identity)) {
        out_.Message(
            QStringLiteral("记录标识应为至少 8 位十六进制数字 (qx57ctl records 的第一列): %1")
                .arg(identity));
        return ExitCode::kUsage;
    }
    if (options_.pdf.isEmpty()) {
        out_.Message(QStringLiteral("report 需要 --pdf 文件"));
        return ExitCode::kUsage;
    }
    if (const int exit = OpenStore())
        return exit;
    const LoadResult loaded = store_->Find(identity);
    if (!loaded.message.isEmpty())
        out_.Message(loaded.message);
    if (!loaded.record)
        return ExitCode::kNotRecorded;
    if (const QString why = writeReport_(*loaded.record, options_.pdf); !why.isEmpty()) {
        out_.Message(FileProblem::NotWrittenLine(QStringLiteral("报告"), options_.pdf, why));
        return ExitCode::kNotRecorded;
    }
    if (out_.Json())
        out_.Object({{QStringLiteral("id"), ShortIdentity(loaded.record->uid)},
                     {QStringLiteral("pdf"), options_.pdf}});
    else
        out_.Line(QStringLiteral("报告已写入 %1").arg(options_.pdf));
    return ExitCode::kSuccess;
}
