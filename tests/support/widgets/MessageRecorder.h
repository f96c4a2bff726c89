#pragma once

#include "MessageBox.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ShownMessage {
    QString text;
    MsgIcon icon;
    QString title;
};

// While it lives, the tool's message boxes are written down here instead of
// shown (a modal box would stop the test): a list of them in order.
class MessageRecorder : public QList<ShownMessage> {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // The texts alone, in order.
    QStringList Texts() const;

private:
    MessageBoxHook previous_;
};
