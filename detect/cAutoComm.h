#pragma once

#include "AnswerRule.h"
#include "ByteArray.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class cComm;
class UiTimer;

// The detection engine: searches COM1..COM16, each at a fixed list of baud
// rates, for a device that answers a probe frame. It owns no port and no
// timer; its owner lends it both and it drives them from the timer's ticks
// and the port object's burst reports. The owner's handler of the lent timer
// must be connected before InitComm, so that it runs first on every tick.
class cAutoComm : public QObject {
    Q_OBJECT
public:
    // DetectState values.
    static constexpr std::int32_t Idle = 0;
    static constexpr std::int32_t NextTrial = 1;
    static constexpr std::int32_t AwaitReply = 2;
    static constexpr std::int32_t ReplyArrived = 3;

    static constexpr std::int32_t kFirstPort = 1;
    static constexpr std::int32_t kLastPort = 16;
    static constexpr int kStartDelayMs = 300;
    static constexpr int kBetweenTrialsMs = 10;
    // How long after the end of a burst the answer is fetched.
    static constexpr int kFetchDelayMs = 300;
    static constexpr int kMinReplyWaitMs = 100;

    explicit cAutoComm(QObject* parent = nullptr);

    // Prepares a search: closes the lent port, stops the timer at 300 ms,
    // subscribes to both and keeps its own copy of the complete probe frame.
    void InitComm(cComm& oFrmComm, UiTimer& oFrmTimer, const ByteArray& arrSendBuff);
    // The first trial runs one timer interval (300 ms) later.
    void StartAutoDetect();

    // Port number of the current trial (17 once the ports have run out).
    std::int32_t ComPort() const { return CurPort; }
    // Baud rate of the current trial; 0 outside a trial.
    std::int32_t Baudrate() const;

    // The frame codec, offered to the owner for showing an answer.
    void GetCRC(const ByteArray& Data, int Nums, std::uint8_t& crcL, std::uint8_t& crcH) const;
    bool CheckCRC(const ByteArray& Data, int Nums) const;
    QString GetHEXString(const ByteArray& bData) const;
    std::optional<ByteArray> GetByteArrForHexString(const QString& inHexString,
                                                    const QString& Delimiter) const;

    // Milliseconds to wait for the answer to a probe of probeBytes bytes.
    static int ReplyWaitMs(std::size_t probeBytes, std::int32_t baudrate);

    // What the bytes a trial heard say, by its owner's answer rule. A trial
    // whose bytes may still grow into the answer (only the adapter's copy
    // of the probe so far) waits once more before it gives up.
    using TrialRule = std::function<AnswerSearch(const ByteArray& heard)>;
    void SetTrialRule(TrialRule rule) { rule_ = std::move(rule); }

signals:
    // An answer was fetched and the port closed. Set isContinue to go on
    // with the next rate on the same port.
    void RecvData(ByteArray& outData, bool& isContinue);
    void StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    // The search is over; the engine does nothing after raising it.
    void AllOK();

private:
    void oTimer_Tick();
    void oComm_OnComm();
    void oComm_OnSend(const ByteArray& SendBytes);

    void RunTrial();
    void ReplyWaitExpired();
    void TakeAnswer();
    // Stops the lent timer, sets its interval and starts it again.
    void Rearm(int intervalMs);
    // The trial's second step, once the events already waiting have run:
    // open the port and send the probe.
    void OpenAndProbe(std::uint64_t trial);
    // Its third: wait for the answer.
    void AwaitAnswer(std::uint64_t trial);
    // Runs `step` once the events already waiting have run, unless another
    // trial or search has begun meanwhile.
    template <typename Step> void AfterPause(Step step);
    int LastBaudIndex() const { return static_cast<int>(arrBaudList.size()) - 1; }

    std::int32_t DetectState = Idle;
    std::vector<std::int32_t> arrBaudList;
    std::int32_t CurPort = 0;
    std::int32_t BaudIndex = 0;
    ByteArray arrProbe;
    ByteArray arrAnswer;
    bool ContinueFlag = false;
    // The bytes this trial heard, over every burst it fetched.
    ByteArray heard_;
    // This trial has waited once more for an answer behind the probe's copy.
    bool waitedOnce_ = false;
    TrialRule rule_;
    // Counts trials and searches, so that a step left waiting for a pause
    // never runs into a later one.
    std::uint64_t trial_ = 0;
    QPointer<cComm> oComm;
    QPointer<UiTimer> oTimer;
};
