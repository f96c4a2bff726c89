/*
 * Runs the real main window on the real serial layer for end-to-end tests. E2eBench builds a
 * frmMain over a QtSerialLibrary made from the device list, finds its widgets by object name, and
 * counts each tick of the window's Timer1 as one fetch of the port. ModuleBench starts the
 * simulator process, builds an E2eBench on the simulator's link path and opens COM1; each of its
 * steps that fails leaves its reason in error_. WaitFor keeps the event loop turning while it
 * waits, so the tool goes on reading its port.
 */
#include "E2eBench.h"

#include "TickCounter.h"
#include "WindowDriver.h"
#include "cComm.h"
#include "frmMain.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QtTest>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QX57_E2E_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX57_E2E_ASAN
#endif
#endif
#ifdef QX57_E2E_ASAN
// The sanitizer runtime's own count; GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Each wait runs the event loop this long between checks, so a wait can end up to one step after
// its timeout.
constexpr int kStepMs = 10;

// Waits with the event loop running, so the tool reads its port meanwhile.
template <class Condition> bool WaitFor(Condition done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline is, so one that already holds returns true even
    // with a zero timeout.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(kStepMs);
    }
    return true;
}

} // namespace

E2eBench::E2eBench(const QStringList& devices) : library_(PortMap(devices)) {
    window_ = std::make_unique<frmMain>(library_, DefaultTickCounter());
    // WaitForFetch compares against this count.
    QObject::connect(&window_->Timer1, &UiTimer::Tick, [this] { ++fetches_; });
    window_->show();
}

E2eBench::~E2eBench() {
    // Destroys the window while library_, declared before it, still exists.
    window_.reset();
}

QLineEdit* E2eBench::Text(const char* name) const {
    return WindowDriver::Find<QLineEdit>(*window_, name);
}
QPushButton* E2eBench::Button(const char* name) const {
    return WindowDriver::Find<QPushButton>(*window_, name);
}
QComboBox* E2eBench::List(const char* name) const {
    return WindowDriver::Find<QComboBox>(*window_, name);
}
QString E2eBench::Monitor() const {
    return WindowDriver::Find<QPlainTextEdit>(*window_, "txtMonitor")->toPlainText();
}

void E2eBench::Click(const char* button) {
    QTest::mouseClick(Button(button), Qt::LeftButton);
}

bool E2eBench::Open(const QString& port, int rate) {
    // If the port is not listed, findText gives -1 and the selection is cleared, so the open fails
    // and PortOpen reports it.
    List("ComboPort")->setCurrentIndex(List("ComboPort")->findText(port));
    List("Combt")->setCurrentIndex(List("Combt")->findText(QString::number(rate)));
    Click("cmdOpenPort");
    return window_->oComm()->PortOpen();
}

void E2eBench::Close() {
    Click("cmdClosePort");
}

bool E2eBench::WaitForFetch(int since, int timeoutMs) const {
    return WaitFor([&] { return fetches_ > since; }, timeoutMs);
}

void E2eBench::Watch(const char* field) {
    QLineEdit* box = Text(field);
    shown_[QLatin1String(field)] = {};
    QObject::connect(
        box, &QLineEdit::textChanged,
        [this, key = QString::fromLatin1(field)](const QString& text) { shown_[key] << text; });
}

QStringList E2eBench::Shown(const char* field) const {
    const auto it = shown_.find(QLatin1String(field));
    // A field never watched gives an empty list.
    return it == shown_.end() ? QStringList() : it->second;
}

ModuleBench::ModuleBench(int moduleRate)
    : sim_({"--baud", QString::number(moduleRate), "--no-drift"}) {}

bool ModuleBench::Start(int openRate) {
    if (!sim_.Start()) {
        error_ = sim_.ErrorString();
        return false;
    }
    // The simulator's link is the only device, so it is the one COM1 names.
    bench_ = std::make_unique<E2eBench>(QStringList{sim_.LinkPath()});
    if (!bench_->Open(QStringLiteral("COM1"), openRate)) {
        error_ = QStringLiteral("COM1 did not open at %1").arg(openRate);
        return false;
    }
    return true;
}

bool ModuleBench::Faults(const QString& words) {
    if (sim_.SetFaults(words))
        return true;
    error_ = sim_.ErrorString();
    return false;
}

bool ModuleBench::WaitForSim(const QString& tag, int fromLine, int count) {
    // " 应答 " and not the "不应答" of a note.
    const QString marker = QLatin1Char(' ') + tag + QLatin1Char(' ');
    // Only lines from fromLine on are counted, so answers written before the mark never satisfy
    // the wait.
    const bool found =
        WaitFor([&] { return sim_.OutputLines().mid(fromLine).filter(marker).size() >= count; },
                kSettleTimeoutMs);
    if (!found)
        error_ = QStringLiteral("the module wrote fewer than %1 \"%2\" lines; its output:\n%3")
                     .arg(count)
                     .arg(tag, sim_.OutputLines().mid(fromLine).join(u'\n'));
    return found;
}

bool ModuleBench::AwaitAnswers(int fromLine, int count) {
    if (!WaitForSim(QStringLiteral("应答"), fromLine, count))
        return false;
    // The tool fetches a burst no sooner than 400 ms after its last byte,
    // long after the module has written its line.
    if (!bench_->WaitForFetch(bench_->Fetches())) {
        error_ = QStringLiteral("the tool never fetched the module's answer");
        return false;
    }
    return true;
}

bool ModuleBench::Request(const char* button, const QString& simTag) {
    const int fromLine = Mark();
    bench_->Click(button);
    // Only an answer is followed by a wait for the fetch; any other tag needs just the module's
    // line.
    if (simTag == QStringLiteral("应答"))
        return AwaitAnswers(fromLine, 1);
    return WaitForSim(simTag, fromLine, 1);
}

bool ModuleBench::ReadsBack(const char* button, const char* field, const QString& expected) {
    bench_->Click(button);
    QLineEdit* box = bench_->Text(field);
    // The field must equal the text exactly; the last text shown goes into the error.
    if (WaitFor([&] { return box->text() == expected; }, kSettleTimeoutMs))
        return true;
    error_ = QStringLiteral("%1 shows \"%2\", not \"%3\"").arg(field, box->text(), expected);
    return false;
}

qint64 HeldMemoryKb() {
#ifdef QX57_E2E_ASAN
    // Bytes to kB by integer division, so anything under 1024 bytes counts as 0.
    return static_cast<qint64>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    QFile status(QStringLiteral("/proc/self/status"));
    // Gives -1 here and also when no VmRSS line is found.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
#endif
}
