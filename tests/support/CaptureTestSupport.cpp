/*
 * Gives the capture tests one shared PulseAudio daemon and the helpers that wait for events,
 * measure recorded samples and count record streams. A registered GoogleTest environment starts
 * the daemon and publishes it through pulseDaemon() only if the start succeeded; otherwise the
 * pointer stays null and the reason is kept. The stream helpers dereference that pointer, so a
 * test has to establish that the daemon runs before it calls them.
 */
#include "CaptureTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cmath>
#include <memory>

namespace {

std::unique_ptr<PulseTestDaemon> runningDaemon;
QString unavailableReason;

class PulseEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!PulseTestDaemon::isInstalled()) {
            return;
        }
        auto started = std::make_unique<PulseTestDaemon>();
        if (started->start(&unavailableReason)) {
            runningDaemon = std::move(started);
        }
    }
    void TearDown() override { runningDaemon.reset(); }
};

// Registered during static initialization, because GoogleTest must know its environments before it
// runs the tests; it also takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new PulseEnvironment);

} // namespace

PulseTestDaemon* pulseDaemon() {
    return runningDaemon.get();
}

QString pulseUnavailableReason() {
    return unavailableReason;
}

// The condition is tested before the deadline, so even a zero timeout checks it once.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Quiet gaps between the first and last loud sample count as part of the span. With samples 1600
// to 3199 loud the result is 0.1 to 0.2 s, since the end lies one past the last.
std::optional<LoudSpan> loudSpan(const std::vector<float>& samples, float threshold) {
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            first = first.value_or(i);
            last = i;
        }
    }
    if (!first) {
        return std::nullopt;
    }
    return LoudSpan{double(*first) / 16000.0, double(last + 1) / 16000.0};
}

double rms(const std::vector<float>& samples, LoudSpan span) {
    const auto begin = std::size_t(span.start * 16000.0);
    const auto end = std::min(samples.size(), std::size_t(span.end * 16000.0));
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) {
        sum += double(samples[i]) * double(samples[i]);
    }
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0.0;
}

QStringList clientRecordStreams() {
    const auto out = pulseDaemon()->pactl(
        {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    QStringList indices;
    // A failed pactl call yields an empty list, just as having no streams does.
    for (const QString& line :
         out.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Streams of modules (a remapped source reading its master) have no client.
        if (line.section(QLatin1Char('\t'), 2, 2) != QStringLiteral("-")) {
            indices.append(line.section(QLatin1Char('\t'), 0, 0));
        }
    }
    return indices;
}

int recordStreamCount() {
    return int(clientRecordStreams().size());
}
