#pragma once

#include <QString>

#include <functional>

// Hands a document or web address to the desktop's default handler.
// The show command is the classic window-show code (4 = show without
// activating); the desktop's handler decides how its window appears, so it is
// passed on to a hook only. The handler's result is not examined.
void ShellOpen(const QString& target, const QString& directory, int showCommand);

// Replaces the desktop hand-off, so tests can record the call and no browser
// opens. An empty hook restores the desktop's handler.
using ShellOpenHook =
    std::function<void(const QString& target, const QString& directory, int showCommand)>;
void SetShellOpenHook(ShellOpenHook hook);
