/*
 * Runs a private PulseAudio daemon in a temporary folder, and drives it through the command line
 * tools and signals. A successful start leaves behind the folder, the socket path and the daemon's
 * pid, which the other methods rely on, so start comes first. Clients reach the daemon by its
 * socket, while pacmd finds it through the runtime directory. Sound goes in as generated samples,
 * written to a WAV file that paplay then plays.
 */
#include "PulseTestDaemon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <signal.h>
#include <sys/types.h>

namespace {

// Shared by the daemon and pacmd: both must see the same runtime directory, or pacmd would look
// for its socket elsewhere. Dropping PULSE_SERVER keeps a server named in the caller's environment
// out of it.
QProcessEnvironment daemonEnvironment(const QString& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    return env;
}

// Signal 0 delivers nothing and only tests whether the pid can be signalled. A zombie still passes
// that test, hence the look at its state.
bool processGone(qint64 pid) {
    if (::kill(pid_t(pid), 0) != 0) {
        return true;
    }
    // Nobody may reap it here; a zombie has ended all the same.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("State:")) {
                return line.contains('Z');
            }
        }
    }
    return false;
}

// Builds a mono 16-bit PCM WAV file in memory, with every number in little-endian order whatever
// the host uses.
QByteArray wav16(const std::vector<float>& samples, int rate) {
    QByteArray data;
    data.reserve(qsizetype(samples.size() * 2));
    for (float s : samples) {
        // Clamping first keeps loud input from wrapping around in 16 bits. A sample of -0.5
        // becomes -16384, or 0xC000, and is stored as the bytes 00 C0.
        const auto v = std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        data.append(char(v & 0xff));
        data.append(char((v >> 8) & 0xff));
    }
    auto le = [](std::uint32_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) {
            out.append(char((v >> (8 * i)) & 0xff));
        }
        return out;
    };
    auto le32 = [&](std::uint32_t v) { return le(v, 4); };
    auto le16 = [&](std::uint16_t v) { return le(v, 2); };
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header less 8, plus the
    // data. One second at 16000 Hz has 32000 data bytes and a RIFF size of 32036.
    QByteArray out = "RIFF" + le32(std::uint32_t(36 + data.size())) + "WAVEfmt " + le32(16) +
                     le16(1) + le16(1) + le32(std::uint32_t(rate)) + le32(std::uint32_t(rate * 2)) +
                     le16(2) + le16(16) + "data" + le32(std::uint32_t(data.size()));
    return out + data;
}

} // namespace

bool PulseTestDaemon::isInstalled() {
    for (const char* tool : {"pulseaudio", "pactl", "pacmd", "paplay"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            return false;
        }
    }
    return true;
}

// Writes to `why` only on failure, and needs it non-null then. Success means that a client has
// actually reached the daemon, not merely that the process was launched.
bool PulseTestDaemon::start(QString* why) {
    dir_.emplace();
    if (!dir_->isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    const QString root = dir_->path();
    for (const char* sub : {"/run", "/home"}) {
        QDir().mkpath(root + QLatin1String(sub));
    }
    QFile::setPermissions(root + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    socket_ = root + QStringLiteral("/run/native");
    const QString log = root + QStringLiteral("/pulse.log");

    QProcess daemon;
    daemon.setProcessEnvironment(daemonEnvironment(root));
    // With -n the daemon skips its default startup script, so it begins with just the modules
    // loaded here. The idle time of -1 keeps it up while no client is connected.
    daemon.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=yes"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit=yes"),
         QStringLiteral("--use-pid-file=yes"), QStringLiteral("--log-target=file:") + log,
         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket_,
         // For pacmd, which can do what pactl cannot (end one stream).
         QStringLiteral("--load=module-cli-protocol-unix"),
         QStringLiteral("--load=module-null-sink sink_name=") + defaultSink});
    // The parent returns once the daemon is ready to serve.
    if (!daemon.waitForFinished(30000) || daemon.exitCode() != 0) {
        QFile logFile(log);
        logFile.open(QIODevice::ReadOnly);
        *why = QStringLiteral("pulseaudio did not start: ") +
               QString::fromLocal8Bit(daemon.readAllStandardError()) +
               QString::fromLocal8Bit(logFile.readAll());
        return false;
    }
    // The launched process has already exited and the daemon is another one, so its pid has to
    // come from the file. If that cannot be opened, pid_ is not set here.
    QFile pidFile(root + QStringLiteral("/run/pulse/pid"));
    if (pidFile.open(QIODevice::ReadOnly)) {
        pid_ = pidFile.readAll().trimmed().toLongLong();
    }
    // Changes the environment of the whole test process, so PulseAudio clients in it and child
    // processes that inherit it connect to this daemon by default.
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket_).toUtf8());
    if (!pactl({QStringLiteral("info")})) {
        *why = QStringLiteral("pactl cannot reach the daemon");
        return false;
    }
    return true;
}

bool PulseTestDaemon::freeze() const {
    return pid_ > 0 && ::kill(pid_t(pid_), SIGSTOP) == 0;
}

bool PulseTestDaemon::thaw() const {
    return pid_ > 0 && ::kill(pid_t(pid_), SIGCONT) == 0;
}

// Asks the daemon to end, polls for up to 5 seconds, then kills it. Clearing the pid makes a
// repeated call send no signal to a number that may have been reused.
void PulseTestDaemon::stop() {
    if (pid_ > 0) {
        // A frozen daemon would not see the SIGTERM.
        thaw();
        ::kill(pid_t(pid_), SIGTERM);
        QDeadlineTimer deadline(5000);
        while (!processGone(pid_) && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
        if (!processGone(pid_)) {
            ::kill(pid_t(pid_), SIGKILL);
        }
        pid_ = 0;
    }
    // Comes last because the daemon's socket, log and pid file live in this folder.
    dir_.reset();
}

// Returns the standard output only after a normal exit with code 0 within 15 seconds; a timeout,
// crash or error code all give nullopt.
std::optional<QString> PulseTestDaemon::pactl(const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket_);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool PulseTestDaemon::pacmd(const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(daemonEnvironment(dir_->path()));
    process.start(QStringLiteral("pacmd"), arguments);
    return process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// pactl prints the new module's index, so an output of "23" and a newline gives 23. A failed call
// or output that is not a number gives -1.
int PulseTestDaemon::loadModule(const QString& name, const QStringList& arguments) const {
    const auto out = pactl(QStringList{QStringLiteral("load-module"), name} + arguments);
    bool ok = false;
    const int index = out ? out->trimmed().toInt(&ok) : -1;
    return ok ? index : -1;
}

// Blocks until paplay has ended, for at most 60 seconds. Each call overwrites the same file, which
// is fine as long as calls do not overlap.
bool PulseTestDaemon::play(const QString& sink, const std::vector<float>& samples) const {
    QFile wav(dir_->filePath(QStringLiteral("play.wav")));
    if (!wav.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        wav.write(wav16(samples, 16000)) < 0) {
        return false;
    }
    // Closing flushes the samples to disk before the other process opens the file.
    wav.close();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket_);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, wav.fileName()});
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// Returns while the sound is still playing. The caller has to keep the returned process, since
// destroying a running QProcess kills it and cuts the playback short.
std::unique_ptr<QProcess> PulseTestDaemon::startPlaying(const QString& sink,
                                                        const std::vector<float>& samples,
                                                        int latencyMsec) {
    // A number per call gives overlapping playbacks separate files.
    QFile wav(dir_->filePath(QStringLiteral("play-%1.wav").arg(++plays_)));
    if (!wav.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        wav.write(wav16(samples, 16000)) < 0) {
        return nullptr;
    }
    wav.close();
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket_);
    process->setProcessEnvironment(env);
    // A short buffer, as a call or a video player asks for: with paplay's
    // default the null sink plays in blocks of seconds, and what records its
    // monitor hears the speech that much later.
    process->start(QStringLiteral("paplay"),
                   {QStringLiteral("--device=") + sink,
                    QStringLiteral("--latency-msec=%1").arg(latencyMsec), wav.fileName()});
    if (!process->waitForStarted(10000)) {
        return nullptr;
    }
    return process;
}

// Samples are at 16 kHz, the rate both play methods write. A 1000 Hz tone of 0.5 s has 8000
// samples, 16 to a cycle, and starts at zero.
std::vector<float> sineTone(double frequency, double seconds, float amplitude) {
    std::vector<float> samples(std::size_t(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = amplitude * float(std::sin(2.0 * M_PI * frequency * double(i) / 16000.0));
    }
    return samples;
}
