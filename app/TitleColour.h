#pragma once

#include <QColor>

class QLabel;

// WCAG 2 contrast ratio of two colours: 1 (same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// The title's blue on `background`: pure blue where it reads well (4.5:1),
// else the blue of the same hue nearest to it that does, lighter on a dark
// background and darker on a light one.
QColor TitleBlue(const QColor& background);

// Colours `label` in TitleBlue of its window's background, now and whenever
// the window's palette changes (a dark theme switched on while it runs).
void KeepTitleBlue(QLabel& label);
