// The local record file as the window and qx57ctl use it: records come
// back as stored, tags and notes are data, the list and its search, and
// what the technician is told when the file is damaged, read-only, full or
// made by a newer tool.
#include "RecordStore.h"
#include "SampleRecord.h"
#include "SmallDisk.h"
#include "StoppedDiskRows.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a sample record under the given tag and sets its time from an ISO 8601 string read as
// local time, so the list tests control the order. A string that QDateTime cannot parse leaves the
// time invalid.
CommissioningRecord At(const QString& tag, const char* localTime) {
    CommissioningRecord record = SampleRecord(tag);
    record.time = QDateTime::fromString(QLatin1String(localTime), Qt::ISODate);
    return record;
}

// Keeps the tags in the order the store returned them, so a comparison checks both which records
// matched and their order.
QStringList Tags(const ListResult& list) {
    QStringList tags;
    for (const RecordSummary& record : list.records)
        tags << record.tag;
    return tags;
}

// The files a damaged record file was set aside as.
QStringList SetAside(const QString& folder) {
    // Matches only files directly in the folder whose names begin with records.sqlite.corrupt-.
    // Other files in the folder are not counted.
    return QDir(folder).entryList({QStringLiteral("records.sqlite.corrupt-*")}, QDir::Files);
}

// Runs SQL on the file by hand, as another program or a person might;
// the first value of the first row.
QString Sql(const QString& path, const QString& statement) {
    QString value;
    {
        // The fixed connection name means two calls must not overlap. Each call adds the
        // connection and removes it again before returning.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hand"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        // A failure to open or to run is only logged, and the helper then returns an empty string.
        // A statement that yields no row, such as an UPDATE, also returns an empty string.
        if (!db.open() || !query.exec(statement))
            qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        else if (query.next())
            value = query.value(0).toString();
    }
    // This comes after the block has destroyed db and query. Removing a connection that a live
    // QSqlDatabase or QSqlQuery still uses makes Qt warn that it is still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("hand"));
    return value;
}

} // namespace

// Registering these types lets QTest data columns carry the value lists and verdicts fetched in
// theOutcomeFollowsTheReadBack.
Q_DECLARE_METATYPE(std::vector<RecordValue>)
Q_DECLARE_METATYPE(CalibrationVerdict)

class TestRecordStore : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Path of the record file for the test function that is running. Its folders are not created
    // here.
    QString file_;

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        static int n = 0;
        // init runs before every test function and every data row, so the counter gives each run
        // its own folder under the one temporary directory. The third run, for example, gets
        // data3/qx57/records.sqlite, and no run sees another's records.
        file_ = dir_.filePath(QStringLiteral("data%1/qx57/records.sqlite").arg(++n));
    }

    void aRecordComesBackAsStored() {
        RecordStore store(file_);
        CommissioningRecord whole = SampleRecord(QStringLiteral("TT-101"));
        // Nothing but the facts: no registers read, nothing written.
        CommissioningRecord bare = CommissioningRecord::New();
        // Reduces the time to what milliseconds since the epoch carry, as local time, so the
        // expected record holds the form that is compared after loading.
        bare.time = QDateTime::fromMSecsSinceEpoch(bare.time.toMSecsSinceEpoch());
        for (CommissioningRecord* record : {&whole, &bare}) {
            const StoreResult stored = store.Store(*record);
            QCOMPARE(stored.outcome, StoreResult::Outcome::Stored);
            QCOMPARE(stored.uid, record->uid);
            QCOMPARE(stored.message, QString());
            const LoadResult loaded = store.Load(record->uid);
            QVERIFY2(loaded.record, qPrintable(loaded.message));
            // Only the store assigns the id, so the loaded id is copied over before the whole
            // records are compared field by field.
            record->id = loaded.record->id;
            QCOMPARE(*loaded.record, *record);
        }
        // The two records stored are told apart by their ids.
        QVERIFY(whole.id != bare.id);
        // An unknown uid gives no record.
        QVERIFY(!store.Load(QUuid::createUuid()).record);
    }

    // What a technician types for a record finds it: the short identity the
    // lists show, more of the uid, any case, with or without dashes.
    void aRecordIsFoundByItsIdentity_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found"); // the tag, or a part of the message
        const QString uid = QStringLiteral("3f2a9c1e-4b7d-4c11-8e0f-0123456789ab");
        // The short identity is the first 13 characters, "3f2a9c1e-4b7d".
        QTest::newRow("short identity") << uid.left(13) << "ONE";
        QTest::newRow("whole uid") << uid << "ONE";
        QTest::newRow("braces, capitals") << u'{' + uid.toUpper() + u'}' << "ONE";
        // With the dashes removed, the first 16 digits give "3f2a9c1e4b7d4c11". Only ONE has 4b7d
        // in its second group.
        QTest::newRow("no dashes") << QString(uid).remove(u'-').left(16) << "ONE";
        // Both records share the first 8 digits 3f2a9c1e, so the store must report several matches
        // instead of picking one.
        QTest::newRow("eight digits, two records") << uid.left(8) << "有多条记录";
        QTest::newRow("no such record") << QStringLiteral("3f2a9c1f") << "没有标识为 3f2a9c1f";
        // Too short; the next row has 8 characters but a non-hex g. Both are answered with the
        // same minimum-length message.
        QTest::newRow("a store's number") << QStringLiteral("42") << "至少 8 位";
        QTest::newRow("not hexadecimal") << QStringLiteral("3f2a9c1g") << "至少 8 位";
    }
    void aRecordIsFoundByItsIdentity() {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        RecordStore store(file_);
        CommissioningRecord one = SampleRecord(QStringLiteral("ONE"));
        // The two uids agree in their first group and differ in the second, so 8 digits are
        // ambiguous and 13 are not.
        one.uid = QUuid::fromString(QStringLiteral("3f2a9c1e-4b7d-4c11-8e0f-0123456789ab"));
        CommissioningRecord other = SampleRecord(QStringLiteral("OTHER"));
        other.uid = QUuid::fromString(QStringLiteral("3f2a9c1e-9999-4c11-8e0f-0123456789ab"));
        for (const CommissioningRecord& record : {one, other})
            QCOMPARE(store.Store(record).outcome, StoreResult::Outcome::Stored);
        QCOMPARE(ShortIdentity(one.uid), QStringLiteral("3f2a9c1e-4b7d"));
        const LoadResult loaded = store.Find(typed);
        // A row names a tag when a record is expected, and a part of the message otherwise.
        if (loaded.record)
            QCOMPARE(loaded.record->tag, found);
        else
            QVERIFY2(loaded.message.contains(found), qPrintable(loaded.message));
    }

    void tagsAndNotesAreData_data() {
        QTest::addColumn<QString>("tag");
        // Each tag would change its meaning if it were pasted into SQL or into a LIKE pattern. The
        // last row adds non-ASCII text with a space.
        QTest::newRow("quote") << QStringLiteral("O'Brien");
        QTest::newRow("statement") << QStringLiteral("x'); DROP TABLE records; --");
        QTest::newRow("always true") << QStringLiteral("\" OR 1=1 --");
        QTest::newRow("wildcards") << QStringLiteral("100%_\\");
        QTest::newRow("chinese") << QStringLiteral("一号炉 出口");
    }
    void tagsAndNotesAreData() {
        QFETCH(QString, tag);
        RecordStore store(file_);
        // A first record that must survive, so a statement carried in the tag or the note would
        // show as a missing row.
        QCOMPARE(store.Store(SampleRecord(QStringLiteral("TT-101"))).outcome,
                 StoreResult::Outcome::Stored);
        CommissioningRecord record = SampleRecord(tag);
        record.note = tag + QStringLiteral("\n'; DELETE FROM records; --");
        QCOMPARE(store.Store(record).outcome, StoreResult::Outcome::Stored);
        const LoadResult loaded = store.Load(record.uid);
        QVERIFY(loaded.record);
        record.id = loaded.record->id;
        QCOMPARE(*loaded.record, record);
        // Found by itself, and the other record is still there.
        QCOMPARE(Tags(store.List({tag, std::nullopt})), QStringList{tag});
        QCOMPARE(Tags(store.List()).size(), 2);
    }

    void theSameRecordStoredTwiceIsKeptOnce() {
        RecordStore store(file_);
        const CommissioningRecord record = SampleRecord(QStringLiteral("TT-101"));
        QCOMPARE(store.Store(record).outcome, StoreResult::Outcome::Stored);
        // Storing the same record, uid included, a second time still reports Stored but adds no
        // second row.
        QCOMPARE(store.Store(record).outcome, StoreResult::Outcome::Stored);
        QCOMPARE(store.List().records.size(), std::size_t(1));
    }

    void theListIsNewestFirstAndSearchesTagAndDate() {
        RecordStore store(file_);
        // Stored out of time order: the list goes by the time of the record.
        for (const CommissioningRecord& record : {
                 // The records are stored out of time order, and one tag is in lower case.
                 At(QStringLiteral("TT-102"), "2026-12-14T09:00:00"),
                 At(QStringLiteral("PT-201"), "2026-12-13T23:59:59"),
                 At(QStringLiteral("tt-101"), "2026-12-14T10:30:00"),
                 At(QStringLiteral("TT-110"), "2026-12-12T08:00:00"),
             })
            QCOMPARE(store.Store(record).outcome, StoreResult::Outcome::Stored);
        // Newest first: tt-101 (14th, 10:30), TT-102 (14th, 09:00), PT-201 (13th, 23:59:59),
        // TT-110 (12th).
        QCOMPARE(Tags(store.List()), (QStringList{"tt-101", "TT-102", "PT-201", "TT-110"}));
        // The tag search ignores case and matches text inside the tag. TT-110 does not contain
        // "TT-10".
        QCOMPARE(Tags(store.List({QStringLiteral("TT-10"), std::nullopt})),
                 (QStringList{"tt-101", "TT-102"}));
        // An empty tag does not filter. The date keeps records from the start of that local day,
        // so PT-201, one second before the 14th, is left out.
        QCOMPARE(Tags(store.List({QString(), QDate(2026, 12, 14)})),
                 (QStringList{"tt-101", "TT-102"}));
        // The date is a lower bound, not a single day. The 13th with "t-1" drops TT-110 from the
        // 12th and keeps both records of the 14th, while PT-201 does not contain "t-1".
        QCOMPARE(Tags(store.List({QStringLiteral("t-1"), QDate(2026, 12, 13)})),
                 (QStringList{"tt-101", "TT-102"}));
        // No tag contains an underscore, so finding nothing shows that "_" is not taken as a
        // one-character wildcard.
        QCOMPARE(Tags(store.List({QStringLiteral("_"), std::nullopt})), QStringList());
    }

    // Every write read back as written, and no calibrated or checked point
    // outside its tolerance; one without a verdict fails nothing.
    void theOutcomeFollowsTheReadBack_data() {
        QTest::addColumn<std::vector<RecordValue>>("written");
        QTest::addColumn<std::vector<RecordValue>>("asLeft");
        QTest::addColumn<CalibrationVerdict>("lastPoint");
        QTest::addColumn<bool>("passed");
        const RecordValue typeJ{QStringLiteral("ch1_type"), 1};
        const RecordValue typeK{QStringLiteral("ch1_type"), 0};
        const RecordValue offset{QStringLiteral("ch1_offset"), 5};
        const auto none = CalibrationVerdict::None;
        QTest::newRow("read back as written")
            << std::vector{typeJ, offset} << std::vector{offset, typeJ} << none << true;
        QTest::newRow("nothing needed writing")
            << std::vector<RecordValue>{} << std::vector{typeK} << none << true;
        QTest::newRow("another value read back")
            << std::vector{typeJ, offset} << std::vector{typeK, offset} << none << false;
        QTest::newRow("not read back")
            << std::vector{typeJ, offset} << std::vector{typeJ} << none << false;
        QTest::newRow("a point within its tolerance")
            << std::vector{typeJ} << std::vector{typeJ} << CalibrationVerdict::Within << true;
        QTest::newRow("a point outside it")
            << std::vector{typeJ} << std::vector{typeJ} << CalibrationVerdict::Outside << false;
    }
    void theOutcomeFollowsTheReadBack() {
        QFETCH(std::vector<RecordValue>, written);
        QFETCH(std::vector<RecordValue>, asLeft);
        QFETCH(CalibrationVerdict, lastPoint);
        QFETCH(bool, passed);
        CommissioningRecord record = SampleRecord(QStringLiteral("TT-101"));
        record.written = written;
        record.asLeft = asLeft;
        // This relies on the sample record having at least one calibration point; back() on an
        // empty list is undefined.
        record.calibrations.back().verdict = lastPoint;
        QCOMPARE(record.Passed(), passed);
        RecordStore store(file_);
        QCOMPARE(store.Store(record).outcome, StoreResult::Outcome::Stored);
        // The summary in the list carries the same verdict that Passed() gives on the record
        // itself.
        QCOMPARE(store.List().records.at(0).passed, passed);
    }

    void aDamagedFileIsSetAsideAndANewOneStarted_data() {
        QTest::addColumn<bool>("headerKept");
        QTest::newRow("not a database") << false;
        // This row damages only what follows the first 4096 bytes.
        QTest::newRow("damaged pages") << true;
    }
    void aDamagedFileIsSetAsideAndANewOneStarted() {
        QFETCH(bool, headerKept);
        const QString folder = QFileInfo(file_).absolutePath();
        {
            RecordStore store(file_);
            // Forty records make the file larger than two 4096-byte pages, which is checked next,
            // so damage past the first page reaches stored data.
            for (int i = 0; i < 40; ++i)
                QCOMPARE(store.Store(SampleRecord(QString::number(i))).outcome,
                         StoreResult::Outcome::Stored);
        }
        QByteArray bytes = ReadFile(file_);
        QVERIFY(bytes.size() > 8192);
        // SQLite's header (and the schema page) kept, or not.
        const qsizetype from = headerKept ? 4096 : 0;
        // Every byte from the start offset to the end is overwritten with a value that changes
        // with its position.
        for (qsizetype i = from; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(0x5A ^ (i * 7));
        QFile damaged(file_);
        QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write(bytes) == bytes.size());
        damaged.close();

        RecordStore store(file_);
        const ListResult list = store.List();
        // The damaged file is not reported as a failure: the list succeeds and is empty, because a
        // fresh file has been started.
        QVERIFY2(list.ok, qPrintable(list.message));
        QCOMPARE(list.records.size(), std::size_t(0));
        const QStringList aside = SetAside(folder);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(list.message.contains(QStringLiteral("已损坏")) &&
                     list.message.contains(aside.at(0)) &&
                     list.message.contains(QStringLiteral("新建")),
                 qPrintable(list.message));
        // The file set aside holds exactly the damaged bytes.
        QCOMPARE(ReadFile(QDir(folder).filePath(aside.at(0))), bytes);
        // The new file takes records, and is not set aside in turn.
        const StoreResult stored = store.Store(SampleRecord(QStringLiteral("TT-101")));
        QCOMPARE(stored.outcome, StoreResult::Outcome::Stored);
        // The damage notice came with the list and is not repeated on the next store.
        QCOMPARE(stored.message, QString());
        QCOMPARE(Tags(store.List()), QStringList{"TT-101"});
        QCOMPARE(SetAside(folder).size(), 1);
    }

    void aFileSetAsideByAnotherProgramIsNotWrittenTo() {
#ifdef Q_OS_WIN
        QSKIP("Windows lets no other program move a file that SQLite holds open");
#endif
        RecordStore store(file_);
        QCOMPARE(store.Store(SampleRecord(QStringLiteral("TT-101"))).outcome,
                 StoreResult::Outcome::Stored);
        // Another program moves the file aside while this one has it open.
        const QString aside = file_ + QStringLiteral(".corrupt-elsewhere");
        // The main file and its -wal and -shm files are moved together, each only if it exists.
        for (const QString& part : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QVERIFY(!QFile::exists(file_ + part) || QFile::rename(file_ + part, aside + part));

        // The next store starts a new file at the original path. The moved file still holds only
        // TT-101.
        QCOMPARE(store.Store(SampleRecord(QStringLiteral("TT-102"))).outcome,
                 StoreResult::Outcome::Stored);
        QCOMPARE(Tags(store.List()), QStringList{"TT-102"});
        QCOMPARE(Sql(aside, QStringLiteral("SELECT group_concat(tag) FROM records")),
                 QStringLiteral("TT-101"));
    }

    void aFileOfANewerToolIsLeftAsItIs() {
        RecordStore store(file_);
        QCOMPARE(store.Store(SampleRecord(QStringLiteral("TT-101"))).outcome,
                 StoreResult::Outcome::Stored);
        // Changed by a newer tool while this one has the file open.
        const QString newer = QString::number(RecordTable::kSchemaVersion + 1);
        // The version is raised to one past this tool's through a separate connection, while the
        // store still has the file open.
        Sql(file_, QStringLiteral("UPDATE schema_version SET version = ") + newer);
        const StoreResult stored = store.Store(SampleRecord(QStringLiteral("TT-102")));
        QCOMPARE(stored.outcome, StoreResult::Outcome::NotStored);
        QVERIFY2(stored.message.contains(QStringLiteral("较新版本")), qPrintable(stored.message));
        // The store wrote no record, left the version as it found it, and did not set the file
        // aside as damaged.
        QCOMPARE(Sql(file_, QStringLiteral("SELECT count(*) FROM records")), QStringLiteral("1"));
        QCOMPARE(Sql(file_, QStringLiteral("SELECT max(version) FROM schema_version")), newer);
        QCOMPARE(SetAside(QFileInfo(file_).absolutePath()), QStringList());
    }

    void aFolderThatCannotBeMadeIsNamed() {
        const QString folder = UnwritablePath(dir_, QStringLiteral("qx57"));
        RecordStore store(folder + QStringLiteral("/records.sqlite"));
        const StoreResult stored = store.Store(SampleRecord(QStringLiteral("TT-101")));
        QCOMPARE(stored.outcome, StoreResult::Outcome::NotStored);
        // The message must name the folder path that could not be made.
        QVERIFY2(stored.message.contains(QStringLiteral("无法建立记录文件夹")) &&
                     stored.message.contains(folder),
                 qPrintable(stored.message));
        // Nothing there to read.
        QVERIFY(store.List().records.empty());
    }

    // Reading needs no writing: a list finds nothing where no file is, and
    // makes none.
    void aListMakesNoFile() {
        RecordStore store(file_);
        const ListResult list = store.List();
        QVERIFY2(list.ok && list.records.empty() && list.message.isEmpty(),
                 qPrintable(list.message));
        QVERIFY(!store.Find(QStringLiteral("3f2a9c1e")).record);
        // After the list and the find, neither the file nor the folder that init left uncreated
        // exists.
        QVERIFY(!QFileInfo::exists(QFileInfo(file_).absolutePath()));
    }

    // A folder turned read-only, or a disk that filled up: nothing can be
    // stored, and the message says which it is and names the folder; what
    // the file holds is still listed and found, and the file is left as it was.
    void aFolderThatCannotBeWrittenIsStillRead_data() {
        // The rows must supply the bool column "full" that is fetched below.
        StoppedDiskRows();
    }
    void aFolderThatCannotBeWrittenIsStillRead() {
        QFETCH(bool, full);
        const QString says = SmallDisk::Says(full);
        // A 1 MiB disk (1 << 20 bytes). The test is skipped, with the reason, when the disk cannot
        // be mounted.
        SmallDisk disk(1 << 20);
        if (!disk.Mounted())
            QSKIP(qPrintable(disk.Why()));
        const QString path = disk.Path() + QStringLiteral("/records.sqlite");
        const CommissioningRecord kept = SampleRecord(QStringLiteral("TT-101"));
        // The first record is stored while the disk still takes writes, and the file's bytes are
        // kept to check later that nothing changed them.
        QCOMPARE(RecordStore(path).Store(kept).outcome, StoreResult::Outcome::Stored);
        const QByteArray before = ReadFile(path);
        QVERIFY(disk.StopWrites(full));

        RecordStore store(path);
        CommissioningRecord large = SampleRecord(QStringLiteral("TT-102"));
        large.note = QString(100'000, u'记'); // more than any room the file's log has left
        const StoreResult stored = store.Store(large);
        QCOMPARE(stored.outcome, StoreResult::Outcome::NotStored);
        QVERIFY2(stored.message.startsWith(QStringLiteral("记录未保存")) &&
                     stored.message.contains(says) && stored.message.contains(disk.Path()),
                 qPrintable(stored.message));
        // Not mistaken for a damaged file.
        QVERIFY2(!stored.message.contains(QStringLiteral("损坏")), qPrintable(stored.message));

        // A freshly opened store still reads the file, and its message says it was opened
        // read-only.
        const ListResult list = RecordStore(path).List();
        QVERIFY2(list.ok, qPrintable(list.message));
        QCOMPARE(Tags(list), QStringList{"TT-101"});
        QVERIFY2(list.message.contains(QStringLiteral("只读方式")) && list.message.contains(says) &&
                     list.message.contains(disk.Path()),
                 qPrintable(list.message));
        const LoadResult found = RecordStore(path).Find(ShortIdentity(kept.uid));
        QVERIFY2(found.record && found.record->tag == QStringLiteral("TT-101"),
                 qPrintable(found.message));
        QCOMPARE(ReadFile(path), before);
        // The refused write left the file byte for byte as it was, and the file was not set aside
        // as damaged.
        QCOMPARE(SetAside(disk.Path()), QStringList());

        // Only the full disk can be freed again, so the read-only row ends here.
        if (!full)
            return;
        // Room again: nothing of the record that failed was left behind.
        QVERIFY(QFile::remove(disk.Path() + QStringLiteral("/filler")));
        // The same store object that failed now lists only TT-101, then stores the large record
        // and loads it whole.
        QCOMPARE(Tags(store.List()), QStringList{"TT-101"});
        QCOMPARE(store.Store(large).outcome, StoreResult::Outcome::Stored);
        const LoadResult loaded = store.Load(large.uid);
        QVERIFY(loaded.record);
        large.id = loaded.record->id;
        QCOMPARE(*loaded.record, large);
    }

    void aHandEditedRowLoadsWhatIsWellFormed() {
        RecordStore store(file_);
        const CommissioningRecord record = SampleRecord(QStringLiteral("TT-101"));
        // The outcome is not checked here; the hand edit below needs a row to act on.
        store.Store(record);
        // as_found gets an entry whose value is a string, one good entry, a bare number and an
        // entry without a key. registers, checks and calibrations get values of the wrong shape.
        Sql(file_, QStringLiteral("UPDATE records SET as_found = "
                                  "'[{\"key\":\"ch1\",\"value\":\"25.3\"},{\"key\":\"ch2\","
                                  "\"value\":5},7,{\"value\":1}]', registers = '[1,2]', "
                                  "checks = 'not json', calibrations = '[{\"channel\":1}]'"));
        const LoadResult loaded = store.Load(record.uid);
        QVERIFY(loaded.record);
        // Of the four entries, only the one with a key and a numeric value is kept.
        QCOMPARE(loaded.record->asFound, (std::vector<RecordValue>{{QStringLiteral("ch2"), 5}}));
        QVERIFY(!loaded.record->probeRegisters);
        QVERIFY(loaded.record->checks.empty());
        // The malformed columns come back empty, and the record still loads.
        QVERIFY(loaded.record->calibrations.empty());
    }

    // A file of the first version, before calibrations: brought up to date
    // on first use, its record as it was, and new records with their
    // calibrations beside it.
    void aFileOfTheFirstVersionKeepsItsRecords() {
        CommissioningRecord old = SampleRecord(QStringLiteral("OLD-1"));
        old.calibrations.clear();
        // SQLite does not create missing folders, so the folder is made before the statements run.
        QVERIFY(QDir().mkpath(QFileInfo(file_).absolutePath()));
        for (const QString& statement : FirstVersionTables(old, false))
            Sql(file_, statement);
        // This confirms that the hand-made file holds its one record before the store first opens
        // it.
        QCOMPARE(Sql(file_, QStringLiteral("SELECT count(*) FROM records")), QStringLiteral("1"));

        RecordStore store(file_);
        const ListResult list = store.List();
        QCOMPARE(Tags(list), QStringList{"OLD-1"});
        old.id = list.records.front().id;
        QCOMPARE(*store.Load(old.uid).record, old);
        // The upgrade happened on first use, even though that use was a read.
        QCOMPARE(Sql(file_, QStringLiteral("SELECT max(version) FROM schema_version")),
                 QString::number(RecordTable::kSchemaVersion));

        CommissioningRecord calibrated = SampleRecord(QStringLiteral("NEW-1"));
        calibrated.stopped = true; // version 3: a job stopped part way
        QCOMPARE(store.Store(calibrated).outcome, StoreResult::Outcome::Stored);
        const LoadResult loaded = store.Load(calibrated.uid);
        QVERIFY2(loaded.record, qPrintable(loaded.message));
        calibrated.id = loaded.record->id;
        QCOMPARE(*loaded.record, calibrated);
        // A record marked stopped does not count as passed.
        QVERIFY(!loaded.record->Passed());
        // The old record is still unchanged after the new one is stored.
        QCOMPARE(*store.Load(old.uid).record, old);
    }

    void theWindowAndQx57ctlShareOneFile() {
        // The folder is the tool's, not the running program's.
        QCoreApplication::setApplicationName(QStringLiteral("qx57ctl"));
#ifdef Q_OS_WIN
        // %LOCALAPPDATA%, which no variable moves.
        const QString data = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
        QCOMPARE(DefaultRecordFile(), data + QStringLiteral("/qx57/records.sqlite"));
#else
        // Points the data folder at the temporary directory, so the expected path is known and no
        // real user folder is used.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path()));
        QCOMPARE(DefaultRecordFile(), dir_.filePath(QStringLiteral("qx57/records.sqlite")));
#endif
    }
};

// Runs the tests with a QCoreApplication and no GUI; setApplicationName and the SQLite driver both
// rely on that application object.
QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_RecordStore.moc"
