#pragma once

// The termination probe (TerminationProbe.cpp) in its own process, for the
// tests that end it with real signals.

#include "AppHarness.h"

#include <QProcess>
#include <QStringList>

#include <csignal>
#include <optional>

// The probe program in its own process, on the folders of the harness that
// made it (the harness's XDG_* variables are inherited).
class Probe {
public:
    // `launcher` runs the probe when given (taskset, to pin it to CPUs).
    explicit Probe(int draftIntervalMs, const QStringList& more = {},
                   const QStringList& launcher = {}) {
        const QStringList arguments =
            QStringList{QStringLiteral("--draft-interval-ms"), QString::number(draftIntervalMs)} +
            more;
        if (launcher.isEmpty()) {
            process_.setProgram(QStringLiteral(QUILLMERE_TERMINATION_PROBE));
            process_.setArguments(arguments);
        } else {
            process_.setProgram(launcher.first());
            process_.setArguments(launcher.mid(1) +
                                  QStringList{QStringLiteral(QUILLMERE_TERMINATION_PROBE)} +
                                  arguments);
        }
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
    }
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // The next output line that starts with `prefix`, without it.
    std::optional<QString> waitForLine(const QString& prefix, int timeoutMs = 10000) {
        std::optional<QString> found;
        waitUntil(
            [&] {
                while (process_.canReadLine()) {
                    const QString line = QString::fromUtf8(process_.readLine()).chopped(1);
                    if (line.startsWith(prefix)) {
                        found = line.mid(prefix.size());
                        return true;
                    }
                }
                return process_.state() == QProcess::NotRunning && !process_.canReadLine();
            },
            timeoutMs);
        return found;
    }

    // Waits until the probe has taken `count` lines in all.
    bool waitForLines(int count) {
        const QString wanted = QString::number(count);
        for (auto got = waitForLine(QStringLiteral("appended ")); got;
             got = waitForLine(QStringLiteral("appended "))) {
            if (*got == wanted) {
                return true;
            }
        }
        return false;
    }

    // Every output line not read yet, once the probe has ended.
    QStringList remainingLines() {
        QStringList lines;
        while (process_.canReadLine()) {
            lines.append(QString::fromUtf8(process_.readLine()).chopped(1));
        }
        return lines;
    }

    void send(const QString& command) { process_.write((command + QLatin1Char('\n')).toUtf8()); }
    void signal(int number) { ::kill(pid_t(process_.processId()), number); }
    bool waitForExit(int timeoutMs = 15000) {
        return waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};
