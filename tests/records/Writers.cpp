/*
 * Launches the record-writer program once per prefix and lets them all run at the same time. It
 * then waits on each in turn and appends the exit details of any that failed to why.
 */
#include "Writers.h"

#include <QProcess>
#include <memory>
#include <vector>

bool RunWritersAtOnce(const QStringList& prefixes, int count, const QString& file,
                      const QString& address, QString& why) {
    // QProcess can be neither copied nor moved, so each one is held through a unique_ptr.
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const QString& prefix : prefixes) {
        auto& writer = writers.emplace_back(std::make_unique<QProcess>());
        writer->setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{file, QString::number(count), prefix};
        if (!address.isEmpty())
            args << address;
        writer->start(QStringLiteral(QX57_RECORD_WRITER), args);
    }
    bool all = true;
    for (std::size_t i = 0; i < writers.size(); ++i) {
        QProcess& writer = *writers[i];
        const bool done = writer.waitForFinished(240'000);
        // A writer that never started or timed out is reported with exit -1, together with its
        // merged output.
        if (!done || writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0) {
            why += QStringLiteral("writer %1: exit %2 %3\n")
                       .arg(prefixes.at(static_cast<qsizetype>(i)))
                       .arg(done ? writer.exitCode() : -1)
                       .arg(QString::fromUtf8(writer.readAll()));
            all = false;
        }
    }
    return all;
}
