#include "CtlSession.h"

#include "ExitCode.h"
#include "ProfileCompare.h"
#include "RecordLines.h"
#include "RecordStore.h"
#include "RecordValues.h"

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
    // Now, before a port is open: Wine's loader stalls when the database
    // driver is first loaded while a serial port is open. What goes wrong is
    // told when a record is stored.
    if (const QString notice = store_->Open(); !notice.isEmpty())
        out_.Message(notice);
    return ExitCode::kSuccess;
}

CommissioningRecord CtlSession::RecordOf(int number, const JobResult& result) const {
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

QJsonValue CtlSession::StoreRecord(int number, const JobResult& result, bool& failed) {
    // A module that was not read has nothing to record.
    if (options_.noRecord || !result.found)
        return QJsonValue::Null;
    const StoreResult stored = store_->Store(RecordOf(number, result));
    const QString module = number > 0 ? QStringLiteral("模块 %1: ").arg(number) : QString();
    if (!stored.message.isEmpty())
        out_.Message(module + stored.message);
    failed = stored.outcome == StoreResult::Outcome::NotStored;
    if (failed)
        return QJsonValue::Null;
    return stored.id;
}

int CtlSession::Records() {
    if (const int exit = OpenStore())
        return exit;
    const ListResult list = store_->List({options_.tag, options_.since});
    if (!list.message.isEmpty())
        out_.Message(list.message);
    if (!list.ok)
        return ExitCode::kNotRecorded;
    for (const RecordSummary& summary : list.records) {
        if (!out_.Json()) {
            out_.Line(RecordLine(summary));
            continue;
        }
        const LoadResult loaded = store_->Load(summary.id);
        if (!loaded.record) {
            out_.Message(loaded.message);
            return ExitCode::kNotRecorded;
        }
        out_.Object(RecordJson(*loaded.record));
    }
    return ExitCode::kSuccess;
}

int CtlSession::Report(const QString& idText) {
    bool number = false;
    const qint64 id = idText.toLongLong(&number);
    if (!number || id <= 0) {
        out_.Message(QStringLiteral("记录编号应为正整数: %1").arg(idText));
        return ExitCode::kUsage;
    }
    if (options_.pdf.isEmpty()) {
        out_.Message(QStringLiteral("report 需要 --pdf 文件"));
        return ExitCode::kUsage;
    }
    if (const int exit = OpenStore())
        return exit;
    const LoadResult loaded = store_->Load(id);
    if (!loaded.record) {
        out_.Message(loaded.message);
        return ExitCode::kNotRecorded;
    }
    if (!loaded.message.isEmpty())
        out_.Message(loaded.message);
    if (const QString failed = writeReport_(*loaded.record, options_.pdf); !failed.isEmpty()) {
        out_.Message(failed);
        return ExitCode::kNotRecorded;
    }
    if (out_.Json())
        out_.Object({{QStringLiteral("id"), id}, {QStringLiteral("pdf"), options_.pdf}});
    else
        out_.Line(QStringLiteral("报告已写入 %1").arg(options_.pdf));
    return ExitCode::kSuccess;
}
