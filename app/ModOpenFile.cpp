#include "ModOpenFile.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

ShellOpenHook& Hook() {
    static ShellOpenHook hook;
    return hook;
}

void OpenOnDesktop(const QString& target, const QString& directory) {
    // A bare file name is taken relative to the working directory, as the
    // shell does; a full address passes through unchanged.
    QDesktopServices::openUrl(QUrl::fromUserInput(target, directory, QUrl::AssumeLocalFile));
}

} // namespace

void ShellOpen(const QString& target, const QString& directory, int showCommand) {
    if (Hook())
        Hook()(target, directory, showCommand);
    else
        OpenOnDesktop(target, directory);
}

void SetShellOpenHook(ShellOpenHook hook) {
    Hook() = std::move(hook);
}
