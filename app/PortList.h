#pragma once

#include <QComboBox>

// The port list: a drop-down list that says when it is about to open, so
// that the window can look for adapters plugged in or pulled out since.
class PortList : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void showPopup() override {
        emit AboutToOpen();
        QComboBox::showPopup();
    }

signals:
    void AboutToOpen();
};
