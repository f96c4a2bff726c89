#pragma once

#include <QString>
#include <QtGlobal>

class QGroupBox;
class QPushButton;
class QWidget;

// The windows Qt lays out, beside the main window's drawing: controls in
// 宋体 at kControlPt, frames' captions at kFramePt.
namespace LaidOut {

constexpr qreal kControlPt = 9;
constexpr qreal kFramePt = 10.5;

QPushButton* Button(QWidget* parent, const char* name, const QString& caption);
QGroupBox* Frame(QWidget* parent, const QString& caption);

} // namespace LaidOut
