#pragma once

#include "ReplyDecoder.h"
#include "TrendModel.h"
#include "TrendRecorder.h"

#include <QPointer>
#include <functional>
#include <vector>

class QWidget;
class TrendWindow;

// Where the main window meets the trend: every reply's decoded fields go in
// here (and into a recording, "记录到文件…", while continuous reading runs),
// and the trend window "温度曲线" opens from here.
class TrendLink {
public:
    // Milliseconds since the epoch for each reading. The default runs on a
    // monotonic clock from the wall time at start, so a clock set back
    // during a session never reorders it.
    using Clock = std::function<qint64()>;
    static Clock SessionClock();

    explicit TrendLink(QWidget& owner, Clock clock = SessionClock());
    ~TrendLink();
    TrendLink(const TrendLink&) = delete;
    TrendLink& operator=(const TrendLink&) = delete;

    // The temperatures and thermocouple types among a reply's updates.
    void TakeReadings(const std::vector<FieldUpdate>& updates);
    // Continuous reading started or stopped.
    void SetContinuousReading(bool running) { recorder_.SetReadingRuns(running); }
    // Opens the window, or brings it to the front when it is open.
    void ShowWindow();
    void CloseWindow();

    TrendModel& Model() { return model_; }
    TrendRecorder& Recorder() { return recorder_; }
    // Null until first shown.
    TrendWindow* Window() const;

private:
    QWidget& owner_;
    Clock clock_;
    TrendModel model_;
    TrendRecorder recorder_; // outlives the window, which may be closed meanwhile
    QPointer<TrendWindow> window_;
};
