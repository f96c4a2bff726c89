#pragma once

#include "AnswerText.h"
#include "LinkOutcome.h"
#include "ModuleFields.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

// The outcome in the technician's words, e.g. "正常 476 ms",
// "模块拒绝: 02 寄存器地址无效", "传感器断线: 通道2", "应答有误: CRC 错误".
QString OutcomeText(const LinkOutcome& outcome);

// Requests and how they ended since the port was opened.
struct LinkCounters {
    int requests = 0;
    int normal = 0;
    int noAnswer = 0;
    int errors = 0;

    bool operator==(const LinkCounters&) const = default;
};

// The line's state as the status frame shows it: the last outcome and the
// counters since the port was opened.
class LinkStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The port was opened: the counters start anew.
    void Opened();
    // A request went out.
    void Sent();
    // A request ended; one the port took with it (PortLost) counts as an error.
    void Record(const LinkOutcome& outcome);
    // The port went away with no request on the line.
    void LineLost();

    const LinkCounters& Counters() const { return counters_; }
    // The last outcome's text; empty before the first.
    QString Text() const { return text_; }
    // "请求 12  正常 10  无应答 1  错误 1"
    QString CountersText() const;

signals:
    void Changed();

private:
    LinkCounters counters_;
    QString text_;
};
