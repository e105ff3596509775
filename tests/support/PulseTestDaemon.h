#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

// A private PulseAudio daemon for the capture tests: its own runtime folder,
// home and socket, one null sink ("test_out") as the default output, and no
// configuration of the machine's. start() points PULSE_SERVER at it, so the
// program's own connection (made on first use) goes there; stop() ends it by
// its pid. One daemon per test process, so tests run in parallel freely.
class PulseTestDaemon {
public:
    PulseTestDaemon() = default;
    ~PulseTestDaemon() { stop(); }
    PulseTestDaemon(const PulseTestDaemon&) = delete;
    PulseTestDaemon& operator=(const PulseTestDaemon&) = delete;

    static bool isInstalled();

    // False with the reason (and the daemon's log) when it did not come up.
    bool start(QString* why);
    void stop();

    // Stops the daemon's process as a hung server looks: its connections
    // stay open but nothing is answered until thaw().
    bool freeze() const;
    bool thaw() const;

    // pactl against this daemon; its standard output, or none on failure.
    std::optional<QString> pactl(const QStringList& arguments) const;
    // pacmd against this daemon (through its command-line socket).
    bool pacmd(const QStringList& arguments) const;
    // The module index that load-module printed, or -1.
    int loadModule(const QString& name, const QStringList& arguments) const;

    // Plays 16 kHz mono samples into a sink with paplay, returning when the
    // last sample has been handed to the server.
    bool play(const QString& sink, const std::vector<float>& samples) const;
    // The same without waiting: the running paplay, or null when it could
    // not be started. Several may play at once, into one sink or several.
    // `latencyMsec`: the player's buffer; a short one is heard at once, a
    // longer one keeps a busy machine from leaving gaps in the sound.
    std::unique_ptr<QProcess> startPlaying(const QString& sink, const std::vector<float>& samples,
                                           int latencyMsec = 20);

    static inline const QString defaultSink = QStringLiteral("test_out");

private:
    std::optional<QTemporaryDir> dir_;
    QString socket_;
    qint64 pid_ = 0;
    int plays_ = 0;
};

// A sine tone as 16 kHz mono samples.
std::vector<float> sineTone(double frequency, double seconds, float amplitude = 0.5f);
