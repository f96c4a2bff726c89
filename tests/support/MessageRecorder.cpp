/*
 * Records the text, icon and title of each message box shown while it lives, then puts the
 * previous hook back.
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
