#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

// A real recogniser behind the OpenAI-compatible transcription upload:
// tests/support/transcription_endpoint.py (Debian's pocketsphinx) run as a
// child process on a free loopback port, with its request log in a private
// folder. One per test; ended by its pid when the object goes.
class TranscriptionEndpoint {
public:
    struct Options {
        // At least this many seconds per second of audio before an answer.
        double secondsPerSecond = 0.0;
        // Every upload answered with this HTTP status (0: answered normally).
        int failStatus = 0;
        // Nothing listens on the port: every connection is refused.
        bool refuse = false;
        // 0: a free port of the system's choosing.
        quint16 port = 0;
    };

    // One upload as the endpoint logged it. Times are seconds since the
    // Unix epoch, as the endpoint's clock (the machine's) read them.
    struct Request {
        double received = 0;
        double answered = 0;
        double audioSeconds = 0;
        int status = 0;
        QString text;
        QString model;
        QString language;
        QString prompt;
    };

    TranscriptionEndpoint() = default;
    ~TranscriptionEndpoint() { stop(); }
    TranscriptionEndpoint(const TranscriptionEndpoint&) = delete;
    TranscriptionEndpoint& operator=(const TranscriptionEndpoint&) = delete;

    // Why the endpoint cannot run here (the interpreter or the recogniser's
    // packages are missing), or none when it can.
    static std::optional<QString> unavailableReason();

    // Starts it and waits until it listens; false with the reason (and the
    // endpoint's own output) when it did not come up.
    bool start(const Options& options, QString* why);
    void stop();

    quint16 port() const { return port_; }
    // The address to give the program: http://127.0.0.1:PORT/v1.
    QString baseAddress() const;

    // Every upload logged so far, oldest first.
    QList<Request> requests() const;
    // Changes how later uploads are answered; false when it did not answer.
    bool control(std::optional<double> secondsPerSecond, std::optional<int> failStatus) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
};
