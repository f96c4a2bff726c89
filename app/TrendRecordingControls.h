#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QWidget;
class TrendRecorder;

// "记录到文件…" in the trend window: the button that starts and ends a
// recording, and the line that says how it goes. The recording itself
// belongs to the main window's side and goes on while this window is closed.
class TrendRecordingControls : public QObject {
    Q_OBJECT
public:
    // Asks for the file to record into; empty when the technician cancels.
    using AskPath = std::function<QString()>;

    TrendRecordingControls(TrendRecorder& recorder, AskPath askPath, QWidget* parent);

    QPushButton* Button() const { return button_; }
    QLabel* Status() const { return status_; }

private:
    void Clicked();
    void Refresh();
    void Failed(const QString& why);
    void SetStatus(const QString& text);

    TrendRecorder& recorder_;
    AskPath askPath_;
    QPushButton* button_ = nullptr;
    QLabel* status_ = nullptr;
    QString ended_; // what the line says once a recording has ended
};
