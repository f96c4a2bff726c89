// A profile is taken whole or refused whole, and compared with what the
// module holds so that only what differs is written.
#include "Profile.h"
#include "ProfileCompare.h"

#include <QTemporaryDir>
#include <QtTest>

// Each test writes its profile text to p.ini in one temporary folder that lives as long as the
// object, then checks what CheckProfile makes of it; Module() stands for the values read from the
// module.
class TestProfileCheck : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // Truncate makes every call replace whatever the last call wrote; a failed open or a short
    // write aborts the whole run with qFatal rather than letting a test check a wrong file.
    QString Write(const QByteArray& text) {
        const QString path = dir_.filePath(QStringLiteral("p.ini"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text) != text.size())
            qFatal("cannot write the profile");
        return path;
    }

    // The module as read: channel 1 type code 0, which the "all held" row takes as K, channel 2
    // type code 1, offset1 5 tenths, offset2 -12 tenths and station 1.
    static std::vector<FieldUpdate> Module() {
        return {{Field::Ch1Type, 0},     {Field::Ch2Type, 1},        {Field::Ch1Offset, 5},
                {Field::Ch2Offset, -12}, {Field::StationAddress, 1}, {Field::ModuleBaud, 5}};
    }

private slots:
    void refusedWhole_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error"); // %1: the file
        // Line numbers count from 1 and include the section header and blank lines, as the 43000
        // row shows with its empty second line; a comment line alone leaves the section empty.
        QTest::newRow("unknown key") << QByteArray("[module]\ntype1 = K\nspeed = 9600\n")
                                     << "配置文件 %1 第 3 行: 未知键 speed (可用: type1, type2, "
                                        "offset1, offset2, station, baud)";
        QTest::newRow("bad offset") << QByteArray("[module]\nbaud = 9600\noffset2 = abc\n")
                                    << "配置文件 %1 第 3 行: offset2 = abc: 请输入有效数值!";
        QTest::newRow("bad type") << QByteArray("[module]\ntype2 = Q\n")
                                  << "配置文件 %1 第 2 行: type2 = Q: 请先选择";
        QTest::newRow("43000") << QByteArray("[module]\n\nbaud = 43000\n")
                               << "配置文件 %1 第 3 行: baud = 43000: 不支持43000";
        QTest::newRow("no section")
            << QByteArray("type1 = K\n") << "配置文件 %1 第 1 行: 键 type1 不在 [module] 节中";
        QTest::newRow("empty section")
            << QByteArray("[module]\n; nothing\n") << "配置文件 %1 的 [module] 节没有任何设置";
    }
    void refusedWhole() {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        const QString path = Write(text);
        const CheckedProfile checked = CheckProfile(path);
        QCOMPARE(checked.error, error.arg(path));
        // A refused profile hands out no settings at all, not even those from the lines before the
        // bad one.
        QVERIFY(checked.settings.empty());
    }

    // Written baud last whatever the file's order, each with its own line.
    void takenInWriteOrder() {
        const CheckedProfile checked =
            CheckProfile(Write("[module]\nbaud = 19200\noffset1 = -0.5\ntype2 = J\n"));
        QVERIFY2(checked.error.isEmpty(), qPrintable(checked.error));
        QStringList order;
        for (const Setting& setting : checked.settings)
            order << setting.what;
        QCOMPARE(order, (QStringList{"ch2-type", "ch1-offset", "baud"}));
        QCOMPARE(checked.entries.back().line, 2);
        // offset1 = -0.5 is held as -5 tenths.
        QCOMPARE(checked.settings[1].expected, -5);
    }

    void onlyWhatDiffers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("written");
        // All three match Module(), with K as code 0 and 0.5 as 5 tenths, so nothing is written.
        QTest::newRow("all held") << QByteArray("[module]\ntype1=K\noffset1=0.5\nbaud=9600\n")
                                  << QStringList{};
        // -1.2 matches the module's -12 tenths; only the station differs, 2 against 1.
        QTest::newRow("negative offset held")
            << QByteArray("[module]\noffset2 = -1.2\nstation = 2\n") << QStringList{"station"};
        QTest::newRow("type and baud")
            << QByteArray("[module]\ntype1 = J\ntype2 = J\nbaud = 19200\n")
            << QStringList{"ch1-type", "baud"};
    }
    void onlyWhatDiffers() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, written);
        const CheckedProfile checked = CheckProfile(Write(text));
        QVERIFY2(checked.error.isEmpty(), qPrintable(checked.error));
        QStringList got;
        for (const Setting& setting : Differing(checked.settings, Module()))
            got << setting.what;
        QCOMPARE(got, written);
    }

    // A field the module was not read for is written, never taken as held.
    void unreadFieldDiffers() {
        const CheckedProfile checked = CheckProfile(Write("[module]\nstation = 1\n"));
        QCOMPARE(Differing(checked.settings, {}).size(), std::size_t{1});
    }

    // A saved profile reads back as the values it was saved from; what no
    // list holds (an unknown type code, the rate 43000) is left out.
    void savedProfileReadsBack() {
        std::vector<FieldUpdate> values = Module();
        // Ch1Temperature is not a setting, so the round trip through ProfileText and CheckProfile
        // must still match every setting while leaving this value out.
        values.push_back({Field::Ch1Temperature, 253}); // not a setting
        QVERIFY(
            Differing(CheckProfile(Write(ProfileText(values).toUtf8())).settings, values).empty());
        const QString partial =
            ProfileText({{Field::Ch1Type, 9}, {Field::ModuleBaud, 8}, {Field::Ch2Offset, -12}});
        // Type code 9 and baud code 8 are dropped, leaving only offset2, turned from -12 tenths
        // into -1.2 under the section header.
        QCOMPARE(partial, QStringLiteral("[module]\noffset2 = -1.2\n"));
    }
};

QTEST_APPLESS_MAIN(TestProfileCheck)
#include "tst_ProfileCheck.moc"
