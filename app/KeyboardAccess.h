#pragma once

class QWidget;

// Opens the main window to the keyboard and to screen readers: Tab leaves the
// traffic monitor instead of typing a tab into it, Enter on a focused button
// presses it as Space does, and every control gets an accessible name that
// says what it is ("读取通道1温度", not the caption "读取" seven buttons
// share). The captions on screen stay as they are.
void MakeKeyboardAccessible(QWidget& window);
