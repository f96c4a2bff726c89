// The start-up font check: a machine without a font for the window's Chinese
// is told so in English and Chinese, with the package to install; a machine
// with one is told nothing. The catalog of fonts is the seam; one case runs on
// the real font database, which install-deps gives fonts-noto-cjk.
#include "FakeSerialLibrary.h"
#include "Fonts.h"
#include "MessageRecorder.h"
#include "TrafficMonitor.h"
#include "VirtualClock.h"
#include "frmMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <map>

namespace {

// Families and the characters each one has.
FontCatalog Catalog(std::vector<std::pair<QString, QString>> fonts) {
    // The list sits behind one shared pointer so the two callables, and every copy of the catalog,
    // read the same families without copying them.
    auto shared = std::make_shared<std::vector<std::pair<QString, QString>>>(std::move(fonts));
    return {
        [shared] {
            // Families come back in the order they were given, so a case can put a Latin-only
            // family ahead of a full one.
            QStringList families;
            for (const auto& font : *shared)
                families << font.first;
            return families;
        },
        [shared](const QString& family, char32_t c) {
            // Only the first family with the asked name is consulted; a name not in the list has
            // no characters at all.
            for (const auto& font : *shared)
                if (font.first == family)
                    return font.second.toUcs4().contains(uint(c));
            return false;
        },
    };
}

} // namespace

// QTest columns and QFETCH need the catalog type registered with the meta-type system.
Q_DECLARE_METATYPE(FontCatalog)

namespace {

// ASCII only, so a catalog holding just this lacks every Chinese character of the window.
const QString kLatin = QStringLiteral("QX57CLRResetCH0123456789(-.~) ");

} // namespace

class TestFonts : public QObject {
    Q_OBJECT

private slots:
    // Only a single family holding every character silences the notice; coverage spread over
    // families or short by one character still counts as missing.
    void noticeOnlyWhenNoOneFontCoversTheText_data() {
        QTest::addColumn<FontCatalog>("catalog");
        QTest::addColumn<bool>("missing");
        const QString text = WindowCharacters();
        // Split at the middle: two families together hold the whole text, yet neither holds it
        // alone.
        const QString half = text.left(text.size() / 2);
        const QString rest = text.mid(text.size() / 2);
        QTest::newRow("no fonts") << Catalog({}) << true;
        QTest::newRow("Latin only") << Catalog({{"DejaVu Sans", kLatin}}) << true;
        QTest::newRow("two fonts with half each")
            << Catalog({{"A", half + kLatin}, {"B", rest + kLatin}}) << true;
        QTest::newRow("all but the last character")
            << Catalog({{"Almost", text.chopped(1)}}) << true;
        QTest::newRow("one font covers all, after a Latin one")
            << Catalog({{"DejaVu Sans", kLatin}, {"Noto Serif CJK SC", text}}) << false;
    }
    void noticeOnlyWhenNoOneFontCoversTheText() {
        QFETCH(FontCatalog, catalog);
        QFETCH(bool, missing);
        // An empty notice is the "nothing missing" answer; any text means at least one character
        // has no family.
        const QString notice = MissingFontNotice(WindowCharacters(), catalog);
        QCOMPARE(!notice.isEmpty(), missing);
        if (!missing)
            return;
        // English that any font shows, Chinese, and what to install.
        QVERIFY(notice.contains(QStringLiteral("No installed font has the Chinese characters")));
#ifdef Q_OS_WIN
        QVERIFY(notice.contains(QStringLiteral("Chinese (Simplified) supplemental fonts")));
        QVERIFY(notice.contains(QStringLiteral("简体中文补充字体")));
#else
        QVERIFY(notice.contains(QStringLiteral("中文字体")));
        QVERIFY(notice.contains(QStringLiteral("apt install fonts-noto-cjk")));
        QVERIFY(notice.contains(QStringLiteral("as root (or with sudo)")));
#endif
    }

    // ReportMissingFont returns whether it raised a warning box, which the recorder captures
    // instead of showing.
    void startUpCheckUsesTheMessageBox() {
        MessageRecorder messages;
        QVERIFY(ReportMissingFont(Catalog({{"DejaVu Sans", kLatin}})));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].icon, MsgIcon::Warning);
        // The expected text comes from an empty catalog, so the notice's wording does not depend
        // on which families are installed.
        QCOMPARE(messages[0].text, MissingFontNotice(WindowCharacters(), Catalog({})));

        // With full coverage it reports false and the recorder stays at one message.
        QVERIFY(!ReportMissingFont(Catalog({{"Full", WindowCharacters()}})));
        QCOMPARE(messages.size(), 1);
    }

    void theSystemDatabaseFindsTheInstalledCjkFont() {
        const FontCatalog system = SystemFontCatalog();
        // On failure the installed families are printed, to show what the font database found.
        QVERIFY2(MissingFontNotice(WindowCharacters(), system).isEmpty(),
                 qPrintable(system.families().join(QStringLiteral(", "))));
        // A character of a private-use plane that no font has.
        QVERIFY(!MissingFontNotice(QString::fromUcs4(U"\U0010FFFD"), system).isEmpty());
    }

    // The check looks at the characters the window really shows.
    void windowCharactersHoldEveryCharacterOfTheMainWindow() {
        MessageRecorder messages;
        FakeSerialLibrary lib;
        lib.openable = {3};
        VirtualClock ticks;
        frmMain window(lib, ticks, UiTimer::Mode::Manual);
        // The title and the traffic monitor's start text are shown without being a widget caption,
        // so they are added by hand.
        QStringList texts{window.windowTitle(), TrafficMonitor::kStartText};
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&window)) // the screen reader's names
                continue;
            texts << w->toolTip();
            if (auto* label = qobject_cast<QLabel*>(w))
                texts << label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                texts << button->text();
            if (auto* frame = qobject_cast<QGroupBox*>(w))
                texts << frame->title();
            if (auto* edit = qobject_cast<QLineEdit*>(w))
                texts << edit->text();
            // Every entry of a list counts, not only the one currently selected.
            if (auto* list = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < list->count(); ++i)
                    texts << list->itemText(i);
        }
        const QString known = WindowCharacters();
        QString missing;
        // Only characters above ASCII are checked, and each unknown one is named once; a label
        // with two unknown characters, each used twice, reports just those two.
        for (const QChar c : texts.join(QString()))
            if (c.unicode() > 0x7f && !known.contains(c) && !missing.contains(c))
                missing += c;
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }
};

QTEST_MAIN(TestFonts)
#include "tst_Fonts.moc"
