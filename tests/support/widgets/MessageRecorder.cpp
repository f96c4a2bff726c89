/*
 * Installs a message-box hook that appends each box's text, icon and title to this list, and puts
 * the previous hook back on destruction.
 */
#include "MessageRecorder.h"

MessageRecorder::MessageRecorder() {
    previous_ = SetMessageBoxHook([this](const QString& text, MsgIcon icon, const QString& title) {
        append({text, icon, title});
    });
}

MessageRecorder::~MessageRecorder() {
    SetMessageBoxHook(previous_);
}

QStringList MessageRecorder::Texts() const {
    QStringList texts;
    for (const ShownMessage& message : *this)
        texts << message.text;
    return texts;
}
