/*
 * Builds a fully populated CommissioningRecord for tests, and lists the waiting tags of a local
 * store. The record's values as left are derived from those as found, with the written ones laid
 * over them. Its time is cut to whole milliseconds, so it compares equal to a record read back
 * from a store.
 */
#include "SampleRecord.h"

#include "RecordStore.h"

CommissioningRecord SampleRecord(const QString& tag) {
    CommissioningRecord record = CommissioningRecord::New();
    record.port = QStringLiteral("COM1");
    record.baud = 9600;
    record.station = 3;
    record.tag = tag;
    record.note = QStringLiteral("更换热电偶后重新调试");
    record.asFound = {
        {QStringLiteral("ch1"), 253},         {QStringLiteral("ch2"), 0, true},
        {QStringLiteral("module_temp"), 315}, {QStringLiteral("ch1_offset"), 0},
        {QStringLiteral("ch2_offset"), -12},  {QStringLiteral("ch1_type"), 0},
        {QStringLiteral("ch2_type"), 1},      {QStringLiteral("station"), 1},
        {QStringLiteral("baud"), 5},
    };
    record.written = {
        {QStringLiteral("ch1_type"), 1},
        {QStringLiteral("ch1_offset"), 5},
        {QStringLiteral("station"), 3},
    };
    // Written values replace those with the same key: ch1_type goes from 0 to 1, ch1_offset from 0
    // to 5 and station from 1 to 3. Keys never written, such as ch2_offset at -12, stay as found.
    record.asLeft = record.asFound;
    for (RecordValue& value : record.asLeft)
        for (const RecordValue& wrote : record.written)
            if (value.key == wrote.key)
                value = wrote;
    record.probeRegisters = ProbeRegisters{0x0000, 0x0003, 0x0000, 0x0005, 0xFFFF};
    record.readings = {
        {{QStringLiteral("ch1"), 254}, TrendState::Stable},
        {{QStringLiteral("ch2"), 0, true}, TrendState::Unstable},
        {{QStringLiteral("module_temp"), 316}, TrendState::None},
    };
    record.ranges = {{1, RangeState::Ok}, {2, RangeState::OutsideWorking}};
    record.checks = {
        {QStringLiteral("短接检查"), true, QStringLiteral("差值 0.4 ℃")},
        {QStringLiteral("极性检查"), false, QStringLiteral("极性接反")},
    };
    // Whole milliseconds: what a store keeps.
    record.time = QDateTime::fromMSecsSinceEpoch(record.time.toMSecsSinceEpoch());
    return record;
}

QStringList WaitingTags(const QString& localFile) {
    QStringList tags;
    // The tags keep the order List returns them in, filtered to the records marked waiting.
    for (const RecordSummary& record : RecordStore(localFile).List().records)
        if (record.waiting)
            tags << record.tag;
    return tags;
}
