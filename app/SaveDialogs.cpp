/*
 * Save-path helpers shared by the windows: the real save dialog wrapped as a FileChooser, a chosen
 * path completed with a default suffix, and the box that reports a failed write.
 */
#include "SaveDialogs.h"

#include "MessageBox.h"

#include <QDir>
#include <QFileInfo>

FileChooser SaveFileDialog() {
    return [](QWidget* owner, const QString& caption, const QString& path, const QString& filter,
              QFileDialog::Options options) {
        // The selected-filter out parameter is not wanted, hence nullptr.
        return QFileDialog::getSaveFileName(owner, caption, path, filter, nullptr, options);
    };
}

QString ChooseSavePath(const FileChooser& choose, QWidget* owner, const QString& caption,
                       const QString& suggested, const QString& suffix, const QString& filter,
                       QFileDialog::Options options) {
    QString path = choose(owner, caption, suggested, filter, options);
    if (path.isEmpty())
        return path;
    // Only a missing suffix is added: "report" becomes "report.pdf", while "report.txt" is kept as
    // it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    return path;
}

void ShowSaveFailed(const QString& what, const QString& path, const QString& why,
                    const QString& title) {
    ShowMessage(QStringLiteral("%1失败, 文件未写入:\n%2\n\n原因: %3")
                    .arg(what, QDir::toNativeSeparators(path), why),
                MsgIcon::Critical, title);
}
