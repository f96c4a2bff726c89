#pragma once

#include <QString>
#include <functional>

// Every modal message box of the tool goes through ShowMessage, so tests can
// replace the box and record what it would have said.
enum class MsgIcon { None, Information, Warning, Critical };

using MessageBoxHook = std::function<void(const QString& text, MsgIcon icon, const QString& title)>;

// Shows a modal box with an OK button. An empty title means the
// application's own name.
void ShowMessage(const QString& text, MsgIcon icon, const QString& title = QString());

// Replaces the box; returns the hook that was in place. An empty hook restores
// the real box.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
