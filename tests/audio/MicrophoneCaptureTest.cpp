// Input devices and microphone capture against a private PulseAudio daemon,
// with a virtual microphone: a remapped source over the monitor of a second
// null sink, at 48 kHz stereo, so that what is played into that sink is what
// the "microphone" hears.
#include "audio/MicrophoneCapture.h"
#include "support/CaptureTestSupport.h"
#include "audio/AudioInputDevice.h"
#include "audio/PCMRingBuffer.h"
#include "data/DataFolder.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

using namespace std::chrono_literals;

namespace {

// Runs microphone capture end to end: a test plays into the feed sink or alters the virtual source
// through the daemon, then judges the result by the samples in the ring, the daemon's record
// streams and the session log. The log is deleted before each test, so counting its lines tells
// what this test's capture did. Restarts are driven from the event loop, so tests wait with
// waitUntil, and a condition that stays false makes it a fixed pause during which the loop still
// runs.
class MicrophoneCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PULSE_DAEMON();
        ASSERT_TRUE(DataFolder::ensureExists());
        QFile::remove(DataFolder::filePath(QStringLiteral("session.log")));
        // The sink has to be loaded first, because the remapped source names its monitor as
        // master.
        feedModule =
            pulseDaemon()->loadModule(QStringLiteral("module-null-sink"),
                                      {QStringLiteral("sink_name=mic_feed"),
                                       QStringLiteral("rate=48000"), QStringLiteral("channels=2")});
        micModule = pulseDaemon()->loadModule(
            QStringLiteral("module-remap-source"),
            {QStringLiteral("source_name=virtual_mic"), QStringLiteral("master=mic_feed.monitor"),
             QStringLiteral("rate=48000"), QStringLiteral("channels=2"),
             QStringLiteral("source_properties=device.description=VirtualMic")});
        ASSERT_GE(feedModule, 0);
        ASSERT_GE(micModule, 0);
    }

    void TearDown() override {
        // The source goes before the sink it is built on. TearDown also runs when SetUp has failed
        // or skipped, so a module that was not loaded (-1) or a missing daemon is passed over.
        for (int module : {micModule, feedModule}) {
            if (module >= 0 && pulseDaemon() != nullptr) {
                pulseDaemon()->pactl({QStringLiteral("unload-module"), QString::number(module)});
            }
        }
    }

    static std::optional<AudioInputDevice> virtualMic() {
        // Lists the devices afresh on each call, so the same helper also shows that the microphone
        // has gone.
        for (const AudioInputDevice& device : listInputDevices()) {
            if (device.uid == QStringLiteral("virtual_mic")) {
                return device;
            }
        }
        return std::nullopt;
    }

    static QString sessionLogText() {
        QFile log(DataFolder::filePath(QStringLiteral("session.log")));
        // A log that cannot be opened reads as empty text, so a check for a missing line passes
        // then too.
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    void unloadMicrophone() {
        pulseDaemon()->pactl({QStringLiteral("unload-module"), QString::number(micModule)});
        // Keeps TearDown from unloading the same module a second time.
        micModule = -1;
    }

    int feedModule = -1;
    int micModule = -1;
};

// Upward zero crossings per second: the frequency of a clean tone, and only
// right when the samples really are 16,000 per second.
double toneFrequency(const std::vector<float>& samples, LoudSpan span) {
    // A tenth of a second is cut from each end to keep the tone's edges out, so the span must be
    // longer than 0.2 s. A 1.5 s tone leaves 1.3 s, or 20,800 samples; at 440 Hz that is about 572
    // crossings, and 572 / 1.3 = 440.
    const auto begin = std::size_t((span.start + 0.1) * 16000.0);
    const auto end = std::size_t((span.end - 0.1) * 16000.0);
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        crossings += samples[i - 1] < 0 && samples[i] >= 0 ? 1 : 0;
    }
    return double(crossings) / (double(end - begin) / 16000.0);
}

TEST_F(MicrophoneCaptureTest, VirtualMicrophoneIsListedCapturedAt16kMonoAndReportedGone) {
    const std::vector<AudioInputDevice> devices = listInputDevices();
    EXPECT_TRUE(std::none_of(devices.begin(), devices.end(), [](const AudioInputDevice& d) {
        return d.uid.endsWith(QStringLiteral(".monitor"));
    })) << "monitors of outputs are not microphones";
    const auto mic = virtualMic();
    ASSERT_TRUE(mic.has_value());
    // The name comes from the source's description property, while the uid is its source name.
    EXPECT_EQ(mic->name, QStringLiteral("VirtualMic"));

    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    MicrophoneCapture capture(ring);
    int stops = 0;
    std::optional<MicrophoneCapture::CaptureError> reported;
    capture.onStopped = [&](const std::optional<MicrophoneCapture::CaptureError>& error) {
        reported = error;
        ++stops;
    };
    auto started = capture.start(mic->id);
    ASSERT_TRUE(started) << started.error().description().toStdString();

    // Samples must be flowing before the tone starts, or its beginning would be lost while the
    // stream opens and the measured length would fall short.
    ASSERT_TRUE(waitUntil([&] { return ring->totalWritten() > 0; }, 20s)) << "no samples";
    const std::int64_t before = ring->totalWritten();
    ASSERT_TRUE(pulseDaemon()->play(QStringLiteral("mic_feed"), sineTone(440, 1.5)));
    const std::int64_t played = ring->totalWritten();
    // Another 8,000 samples, half a second, give the end of the tone time to pass through the
    // daemon into the ring.
    ASSERT_TRUE(waitUntil([&] { return ring->totalWritten() >= played + 8000; }, 20s));
    const std::vector<float> captured = ring->samplesSince(before).samples;
    const auto heard = loudSpan(captured, 0.1f);
    ASSERT_TRUE(heard) << "the tone did not reach the microphone ring";
    EXPECT_NEAR(heard->duration(), 1.5, 0.15);
    EXPECT_NEAR(toneFrequency(captured, *heard), 440.0, 15.0);

    unloadMicrophone();
    // Three attempts 0.25 s, 0.85 s and 1.45 s after the device went away.
    ASSERT_TRUE(waitUntil([&] { return stops > 0; }, 15s));
    // A further second in which a second report would show up; the failure has to be told once,
    // not once per attempt.
    waitUntil([] { return false; }, 1s);
    EXPECT_EQ(stops, 1);
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->kind, MicrophoneCapture::CaptureError::Kind::DeviceSetFailed);
    EXPECT_TRUE(reported->description().startsWith(QStringLiteral("无法打开输入设备（错误 ")));
    // The failed attempts must not leave a record stream behind on the daemon.
    EXPECT_EQ(recordStreamCount(), 0);

    const QString log = sessionLogText();
    // The log names the source's own format, 48 kHz stereo, although the ring holds 16,000 mono
    // samples per second.
    EXPECT_TRUE(log.contains(QStringLiteral("mic format: 48000.0Hz 2ch"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("mic engine started, deviceID=%1").arg(mic->id)));
    EXPECT_TRUE(
        log.contains(QStringLiteral("mic restart attempt 3 failed: 无法打开输入设备（错误 ")));
    EXPECT_FALSE(log.contains(QStringLiteral("mic restart attempt 4")));
    EXPECT_FALSE(virtualMic().has_value());
}

TEST_F(MicrophoneCaptureTest, AStreamEndedByTheServerIsReopenedOnTheSameDevice) {
    const auto mic = virtualMic();
    ASSERT_TRUE(mic.has_value());
    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    // Declared outside the inner block so that it outlives the capture, whose callback refers to
    // it, and can be checked after the capture is destroyed.
    int stops = 0;
    {
        MicrophoneCapture capture(ring);
        capture.onStopped = [&](const auto&) { ++stops; };
        ASSERT_TRUE(capture.start(mic->id));
        // The stream must be known to the daemon before it can be killed; with an empty list there
        // would be no index to pass on.
        ASSERT_TRUE(waitUntil([] { return recordStreamCount() == 1; }, 5s));
        // Ends just the stream and leaves the source in place, so unlike an unloaded module the
        // device can be opened again.
        ASSERT_TRUE(pulseDaemon()->pacmd(
            {QStringLiteral("kill-source-output"), clientRecordStreams().value(0)}));

        // The first such line comes from start, the second from the reopening.
        ASSERT_TRUE(waitUntil(
            [&] { return sessionLogText().count(QStringLiteral("mic engine started")) == 2; }, 10s))
            << sessionLogText().toStdString();
        EXPECT_TRUE(sessionLogText().contains(QStringLiteral("running=false")));
        // Counting from here shows that the new stream delivers: samples from before the restart
        // are already in the total, and 1,600 more are a tenth of a second.
        const std::int64_t reopened = ring->totalWritten();
        EXPECT_TRUE(waitUntil([&] { return ring->totalWritten() > reopened + 1600; }, 20s))
            << "no samples after the restart";
        EXPECT_EQ(recordStreamCount(), 1);
    }
    // Releasing the capture ends its stream.
    EXPECT_TRUE(waitUntil([] { return recordStreamCount() == 0; }, 5s));
    // A restart that succeeds is not reported as a stop, and neither is releasing the capture.
    EXPECT_EQ(stops, 0);
}

TEST_F(MicrophoneCaptureTest, AChangeThatKeepsTheFormatLeavesTheStreamAlone) {
    const auto mic = virtualMic();
    ASSERT_TRUE(mic.has_value());
    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    MicrophoneCapture capture(ring);
    ASSERT_TRUE(capture.start(mic->id));
    // The daemon gives a reopened stream a new index, so an unchanged list means that the stream
    // was not replaced.
    const QString streams = clientRecordStreams().join(' ');

    // Volume and mute changes are device changes with the same format.
    ASSERT_TRUE(pulseDaemon()->pactl({QStringLiteral("set-source-volume"),
                                      QStringLiteral("virtual_mic"), QStringLiteral("60%")}));
    ASSERT_TRUE(pulseDaemon()->pactl(
        {QStringLiteral("set-source-mute"), QStringLiteral("virtual_mic"), QStringLiteral("1")}));
    // Leaves the loop a second to handle the changes, so that a restart they wrongly caused would
    // be in the log.
    waitUntil([] { return false; }, 1s);
    EXPECT_FALSE(sessionLogText().contains(QStringLiteral("scheduling restart")));
    EXPECT_EQ(clientRecordStreams().join(' '), streams) << "the same stream goes on";
}

TEST_F(MicrophoneCaptureTest, ChangesWhileTheServerHangsNeverHoldUpTheMainThread) {
    const auto mic = virtualMic();
    ASSERT_TRUE(mic.has_value());
    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    MicrophoneCapture capture(ring);
    ASSERT_TRUE(capture.start(mic->id));
    const QString streams = clientRecordStreams().join(' ');

    // Counts the device's changes as they reach this process; the capture's
    // observer, added earlier, has seen each one first.
    std::atomic<int> changes = 0;
    auto observer =
        PulseAudio::Context::shared().addObserver([&, id = mic->id](const PulseAudio::Event& e) {
            // Other sources and other kinds of event are left out, so the count stands for changes
            // to this microphone. It is atomic because the observer has to count while the main
            // thread sleeps in the loop below.
            if (e.facility == PulseAudio::Event::Facility::Source && e.index == id &&
                e.change == PulseAudio::Event::Change::Changed) {
                ++changes;
            }
        });
    ASSERT_TRUE(observer);
    // The observer refers to the local counter, so it is removed before the counter goes out of
    // scope, also when an assertion ends the test early.
    auto removeObserver =
        qScopeGuard([&] { PulseAudio::Context::shared().removeObserver(*observer); });

    // The event loop does not run until the server hangs, so the changes are
    // handled against a server that answers nothing.
    ASSERT_TRUE(pulseDaemon()->pactl({QStringLiteral("set-source-volume"),
                                      QStringLiteral("virtual_mic"), QStringLiteral("60%")}));
    ASSERT_TRUE(pulseDaemon()->pactl(
        {QStringLiteral("set-source-mute"), QStringLiteral("virtual_mic"), QStringLiteral("1")}));
    QDeadlineTimer arrival(5s);
    // Sleeps instead of calling waitUntil, which would run the event loop and let the capture
    // handle the changes while the server still answers.
    while (changes == 0 && !arrival.hasExpired()) {
        QThread::msleep(10);
    }
    ASSERT_GT(changes, 0);
    ASSERT_TRUE(pulseDaemon()->freeze());
    // If the test ends early, the daemon is still woken, so that TearDown can unload its modules.
    auto thaw = qScopeGuard([] { pulseDaemon()->thaw(); });

    // A look-up on the main thread would stop this timer for the whole
    // operation time-out (5 s).
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    // Each tick takes the time since the one before and starts counting anew. On a free thread the
    // gaps stay near the 20 ms interval.
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    ticker.start(20);
    waitUntil([] { return false; }, 2500ms);
    ticker.stop();
    // Counts the gap still open at the end, which no tick has measured if the thread was held up
    // until then.
    longestGap = std::max(longestGap, sinceTick.elapsed());
    // The limit lies below the 2.5 s of the pause, so a look-up that blocks for most of it is
    // caught without waiting for a tick.
    EXPECT_LT(longestGap, 2000) << "the main thread waited for the hung server";

    // Once the server answers, the changes are seen for what they are:
    // the same format, so the same stream goes on.
    thaw.dismiss();
    // Woken by hand with the guard dismissed, because the server has to answer before the checks
    // below mean anything.
    pulseDaemon()->thaw();
    waitUntil([] { return false; }, 1s);
    EXPECT_FALSE(sessionLogText().contains(QStringLiteral("scheduling restart")))
        << sessionLogText().toStdString();
    EXPECT_EQ(clientRecordStreams().join(' '), streams);
}

TEST_F(MicrophoneCaptureTest, StoppingWhileARestartWaitsCancelsIt) {
    const auto mic = virtualMic();
    ASSERT_TRUE(mic.has_value());
    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    MicrophoneCapture capture(ring);
    int stops = 0;
    capture.onStopped = [&](const auto&) { ++stops; };
    ASSERT_TRUE(capture.start(mic->id));

    unloadMicrophone();
    // The log line marks the time between losing the device and the first attempt a quarter of a
    // second later; the stop has to fall into that gap.
    ASSERT_TRUE(waitUntil(
        [] { return sessionLogText().contains(QStringLiteral("scheduling restart")); }, 10s));
    capture.stop();
    // Two seconds reach past the third attempt, due after 1.45 s, so any attempt that was not
    // cancelled would have been logged by now.
    waitUntil([] { return false; }, 2s);
    // A stop asked for by the caller is not reported through the callback, even with the device
    // already gone.
    EXPECT_EQ(stops, 0);
    EXPECT_FALSE(sessionLogText().contains(QStringLiteral("mic restart attempt")));
}

TEST_F(MicrophoneCaptureTest, ADeviceThatCannotBeOpenedFailsToStart) {
    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    MicrophoneCapture capture(ring);
    // An index that no source of this small daemon has, so the failure comes back from start
    // itself.
    auto started = capture.start(987654);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind, MicrophoneCapture::CaptureError::Kind::DeviceSetFailed);
    // The message carries the same status code as the error, which must be a real one and not
    // zero.
    EXPECT_EQ(started.error().description(),
              QStringLiteral("无法打开输入设备（错误 %1）").arg(started.error().status));
    EXPECT_NE(started.error().status, 0);
    EXPECT_EQ(recordStreamCount(), 0);
}

} // namespace
