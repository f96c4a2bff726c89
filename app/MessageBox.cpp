/*
 * Sends every message box through a hook: when one is set, it receives the text, icon and caption.
 * Otherwise a modal QMessageBox opens over the active window.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace {

MessageBoxHook& Hook() {
    // A function-local static is built on first use, so it exists before any caller reaches it.
    static MessageBoxHook hook;
    return hook;
}

QMessageBox::Icon ToQt(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::None:
        break;
    }
    // MsgIcon::None, and any value outside the enum, become NoIcon.
    return QMessageBox::NoIcon;
}

} // namespace

void ShowMessage(const QString& text, MsgIcon icon, const QString& title) {
    const QString caption = title.isEmpty() ? QApplication::applicationName() : title;
    if (Hook()) {
        Hook()(text, icon, caption);
        return;
    }
    QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}
