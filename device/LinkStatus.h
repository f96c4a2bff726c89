#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// How one request on the line ended.
struct LinkOutcome {
    enum class Kind {
        Normal,      // a checked reply that answers the request
        NoAnswer,    // nothing within the reply window
        OnlyEcho,    // only the adapter's copy of the request
        BadCrc,      // bytes, but no frame with a good CRC
        Refused,     // an exception reply
        Mismatch,    // a good frame that answers some other request
        SensorBreak, // a temperature read as the module's error value
        PortLost,    // the device went away
    };
    // Implicit: a kind alone is a whole outcome.
    LinkOutcome(Kind how = Kind::Normal) : kind(how) {}

    Kind kind;
    int ms = 0;            // from sending to the checked reply
    int bytes = 0;         // BadCrc: how many came
    int exceptionCode = 0; // Refused
    QStringList broken;    // SensorBreak: "通道1", "通道2", "模块温度"
    QString written;       // Normal after a confirmed write: "通道1偏移 1.5"

    bool operator==(const LinkOutcome&) const = default;
};

// The outcome in the technician's words, e.g. "正常 476 ms",
// "模块拒绝: 02 寄存器地址无效", "传感器断线: 通道2".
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
