#pragma once

#include <QFileDialog>
#include <QString>
#include <functional>

class QWidget;

// Asks where to save: (parent, caption, suggested path, filter, dialog
// options) -> path, empty when the technician cancels. The windows take
// QFileDialog's unless tests replace it.
using FileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&,
                                          QFileDialog::Options)>;

FileChooser SaveFileDialog();

// The path chosen, with `suffix` added when it has none; empty when the
// technician cancelled.
QString ChooseSavePath(const FileChooser& choose, QWidget* owner, const QString& caption,
                       const QString& suggested, const QString& suffix, const QString& filter,
                       QFileDialog::Options options = {});

// "导出PDF失败, 文件未写入: <path> 原因: <why>" in a box titled `title`.
void ShowSaveFailed(const QString& what, const QString& path, const QString& why,
                    const QString& title);
