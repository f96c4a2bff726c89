#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

// Hands on the window's widgets, as a technician uses them. Use inside a
// test function: a failure ends the calling helper, and the test fails.
namespace WindowDriver {

// The child control named `name`. A renamed control ends the test program,
// naming it: nothing after would mean anything.
template <class W> W* Find(const QObject& parent, const char* name) {
    W* widget = parent.findChild<W*>(QLatin1String(name));
    if (!widget)
        qFatal("no %s", name);
    return widget;
}

// Selects all of a text box and types over it.
inline void TypeOver(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Opens the list's popup and clicks the entry.
inline void ChooseInPopup(QComboBox* list, const QString& entry) {
    const int row = list->findText(entry);
    QVERIFY2(row >= 0, qPrintable(entry));
    list->showPopup();
    QAbstractItemView* popup = list->view();
    QVERIFY(QTest::qWaitForWindowExposed(popup->window()));
    const QRect item = popup->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, item.center());
    QTRY_VERIFY(!popup->isVisible());
}

} // namespace WindowDriver
