// System-audio capture against a private PulseAudio daemon: what is played
// into the default output must arrive in the ring as 16 kHz mono.
#include "audio/SystemAudioCapture.h"
#include "audio/AudioInputDevice.h"
#include "audio/PCMRingBuffer.h"
#include "platform/PulseAudioRecordStream.h"
#include "support/CaptureTestSupport.h"
#include "support/LogCapture.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <whisper.h>

#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// The tests share one daemon and change its outputs, so each has to leave it as the next expects.
// Sinks made with addSink are remembered and unloaded in TearDown.
class SystemAudioCaptureTest : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_PULSE_DAEMON(); }

    // Puts the daemon back as the next test expects it: only the default
    // output, which is the default.
    void TearDown() override {
        // There may be no daemon at all, and then there is nothing to restore.
        PulseTestDaemon* daemon = pulseDaemon();
        if (daemon == nullptr) {
            return;
        }
        for (int module : loaded) {
            daemon->pactl({QStringLiteral("unload-module"), QString::number(module)});
        }
        // Some tests unload the default output themselves. It has to exist again before it can be
        // made the default below.
        if (moduleOf(PulseTestDaemon::defaultSink) < 0) {
            daemon->loadModule(QStringLiteral("module-null-sink"),
                               {QStringLiteral("sink_name=") + PulseTestDaemon::defaultSink});
        }
        daemon->pactl({QStringLiteral("set-default-sink"), PulseTestDaemon::defaultSink});
    }

    int addSink(const QString& name) {
        // Returns the module index, or a negative number on failure; only a module that was really
        // loaded is remembered for TearDown.
        const int module = pulseDaemon()->loadModule(QStringLiteral("module-null-sink"),
                                                     {QStringLiteral("sink_name=") + name});
        if (module >= 0) {
            loaded.push_back(module);
        }
        return module;
    }

    // Finds the module that made a sink by its sink_name argument in the daemon's list. Gives -1
    // if there is none or the list could not be read.
    static int moduleOf(const QString& sinkName) {
        const auto modules = pulseDaemon()->pactl(
            {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
        for (const QString& line : modules.value_or(QString()).split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("sink_name=") + sinkName)) {
                // Columns are separated by tabs, and the first holds the module index.
                return line.section(QLatin1Char('\t'), 0, 0).toInt();
            }
        }
        return -1;
    }

    static bool setDefaultSink(const QString& name) {
        return pulseDaemon()->pactl({QStringLiteral("set-default-sink"), name}).has_value();
    }

    // Plays `sound` into `sink` and returns everything the ring received
    // from just before until half a second after it ended.
    static std::vector<float> recordWhilePlaying(PCMRingBuffer& ring, const QString& sink,
                                                 const std::vector<float>& sound) {
        // The first samples take up to two seconds after a stream connects.
        EXPECT_TRUE(waitUntil([&] { return ring.totalWritten() > 0; }, 20s)) << "no samples";
        // Taken once samples flow, so the wait for the stream to connect is not part of the
        // recording.
        const std::int64_t before = ring.totalWritten();
        EXPECT_TRUE(pulseDaemon()->play(sink, sound));
        const std::int64_t played = ring.totalWritten();
        // 8000 samples are half a second at 16 kHz. The extra time lets sound still on its way
        // through the server reach the ring.
        EXPECT_TRUE(waitUntil([&] { return ring.totalWritten() >= played + 8000; }, 20s));
        return ring.samplesSince(before).samples;
    }

    // Indices of the modules TearDown unloads. A test that unloads one itself must take it out of
    // here.
    std::vector<int> loaded;
};

// One deleter with an overload for each of the two whisper handles, so both can be held in a
// unique_ptr.
struct VadDeleter {
    void operator()(whisper_vad_context* c) const { whisper_vad_free(c); }
    void operator()(whisper_vad_segments* s) const { whisper_vad_free_segments(s); }
};

TEST_F(SystemAudioCaptureTest, SpeechPlayedIntoTheDefaultOutputArrivesWholeAndIsDetected) {
    const auto speech = Speech::say(QStringLiteral("The quarterly report is ready for review."));
    ASSERT_TRUE(speech) << "espeak-ng and sox are needed to synthesise speech";
    // Silence on both sides separates the speech from the edges of the recording. The reference
    // below is measured on the speech alone, so durations and levels can be compared, but not
    // positions.
    std::vector<float> track = Speech::silence(0.3);
    Speech::append(track, *speech);
    Speech::append(track, Speech::silence(0.3));

    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    SystemAudioCapture capture(ring);
    auto started = capture.start();
    ASSERT_TRUE(started) << started.error().description().toStdString();
    // The sound played into an output is recorded from its monitor source, named after the sink
    // with ".monitor" added.
    EXPECT_EQ(capture.sourceName(), PulseTestDaemon::defaultSink + QStringLiteral(".monitor"));

    const std::vector<float> captured =
        recordWhilePlaying(*ring, PulseTestDaemon::defaultSink, track);
    // The same threshold for both, so quiet beginnings and endings are trimmed alike.
    const auto reference = loudSpan(*speech, 0.02f);
    const auto heard = loudSpan(captured, 0.02f);
    ASSERT_TRUE(reference && heard) << "nothing loud arrived";
    EXPECT_NEAR(heard->duration(), reference->duration(), 0.15);
    // A ratio near 1 means the level survived the way through the server. Doubling it while mixing
    // channels down, for example, would give 2.
    EXPECT_NEAR(rms(captured, *heard) / rms(*speech, *reference), 1.0, 0.2);

    // Replaces the library's log output with a callback that drops it.
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    whisper_vad_context_params cparams = whisper_vad_default_context_params();
    cparams.n_threads = 1;
    const QByteArray model = TestPaths::vadModel().toUtf8();
    std::unique_ptr<whisper_vad_context, VadDeleter> vad(
        whisper_vad_init_from_file_with_params(model.constData(), cparams));
    ASSERT_NE(vad, nullptr) << model.constData();
    whisper_vad_params params = whisper_vad_default_params();
    // Pauses below 300 ms do not split the speech. The 100 ms of padding moves the segment edges
    // outwards, which the 0.3 s tolerance below allows for.
    params.min_silence_duration_ms = 300;
    params.speech_pad_ms = 100;
    std::unique_ptr<whisper_vad_segments, VadDeleter> segments(whisper_vad_segments_from_samples(
        vad.get(), params, captured.data(), int(captured.size())));
    ASSERT_NE(segments, nullptr);
    const int count = whisper_vad_segments_n_segments(segments.get());
    // The detector may split the sentence, so the checks use the start of the first segment and
    // the end of the last.
    ASSERT_GE(count, 1);
    // Segment times are in hundredths of a second.
    EXPECT_NEAR(whisper_vad_segments_get_segment_t0(segments.get(), 0) / 100.0, heard->start, 0.3);
    EXPECT_NEAR(whisper_vad_segments_get_segment_t1(segments.get(), count - 1) / 100.0, heard->end,
                0.3);

    // The source name is cleared by the time stop returns, while the server may list the stream a
    // little longer, hence the wait.
    EXPECT_TRUE(capture.stop());
    EXPECT_TRUE(capture.sourceName().isEmpty());
    EXPECT_TRUE(waitUntil([] { return recordStreamCount() == 0; }, 5s));
}

TEST_F(SystemAudioCaptureTest, MovesToTheMonitorOfANewDefaultOutput) {
    ASSERT_GE(addSink(QStringLiteral("other_out")), 0);
    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    SystemAudioCapture capture(ring);
    ASSERT_TRUE(capture.start());
    EXPECT_EQ(capture.sourceName(), QStringLiteral("test_out.monitor"));

    ASSERT_TRUE(setDefaultSink(QStringLiteral("other_out")));
    // The capture learns of the new default from the server and follows on its own, so the test
    // has to poll.
    ASSERT_TRUE(waitUntil([&] { return capture.sourceName() == "other_out.monitor"; }, 10s))
        << capture.sourceName().toStdString();
    // The stream on the old monitor is gone, not merely joined by another.
    EXPECT_TRUE(waitUntil([] { return recordStreamCount() == 1; }, 5s));

    // Played into the new output only, so a capture still on the old monitor would record silence.
    const std::vector<float> captured =
        recordWhilePlaying(*ring, QStringLiteral("other_out"), sineTone(440, 1.0));
    const auto heard = loudSpan(captured, 0.1f);
    ASSERT_TRUE(heard) << "the tone played into the new default did not arrive";
    EXPECT_NEAR(heard->duration(), 1.0, 0.15);
}

// The record streams of this process on one source.
QStringList recordStreamsOn(std::uint32_t sourceIndex) {
    // The daemon lists the streams of every client, so the list is narrowed to this process's own
    // and then to the given source, whose index is in the second column.
    const QStringList ours = clientRecordStreams();
    const auto out = pulseDaemon()->pactl(
        {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    QStringList streams;
    for (const QString& line :
         out.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString stream = line.section(QLatin1Char('\t'), 0, 0);
        if (ours.contains(stream) &&
            line.section(QLatin1Char('\t'), 1, 1).toUInt() == sourceIndex) {
            streams.append(stream);
        }
    }
    return streams;
}

TEST_F(SystemAudioCaptureTest, ANewDefaultOutputThatCannotBeRecordedLeavesTheOldOneRecording) {
    ASSERT_GE(addSink(QStringLiteral("full_out")), 0);
    // Suspended, its monitor carries no samples, so filling it costs little.
    ASSERT_TRUE(pulseDaemon()->pactl(
        {QStringLiteral("suspend-sink"), QStringLiteral("full_out"), QStringLiteral("1")}));
    // Looked up for their indices, which opening a stream and filtering the stream list both need.
    const auto full = PulseAudio::Context::shared().source(QStringLiteral("full_out.monitor"));
    const auto old = PulseAudio::Context::shared().source(QStringLiteral("test_out.monitor"));
    ASSERT_TRUE(full && old);
    // The server takes only so many recordings of one source: take them all.
    std::vector<std::unique_ptr<PulseAudio::RecordStream>> fillers;
    // The bound ends the loop even if the server never refuses. Each filler keeps its place while
    // it lives, so the vector must last until the end of the test.
    for (int i = 0; i < 2048; ++i) {
        auto filler = PulseAudio::RecordStream::open(full->index, QStringLiteral("Filler"), {});
        if (!filler) {
            break;
        }
        fillers.push_back(std::move(*filler));
    }
    // Makes sure the monitor is really full. If it still took recordings, the capture would simply
    // move there and the test would prove nothing.
    ASSERT_FALSE(PulseAudio::RecordStream::open(full->index, QStringLiteral("Filler"), {}))
        << "the monitor took " << fillers.size() << " recordings and still takes more";

    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    SystemAudioCapture capture(ring);
    std::atomic<int> stops = 0;
    capture.onStopped = [&](const auto&) { ++stops; };
    ASSERT_TRUE(capture.start());
    // The identity of the stream before the switch, needed to recognise its replacement below.
    const QStringList first = recordStreamsOn(old->index);
    ASSERT_EQ(first.size(), 1);

    // The capture lets go of its stream to try the new default, is refused,
    // and records the old output again with a stream of its own.
    ASSERT_TRUE(setDefaultSink(QStringLiteral("full_out")));
    // The source name is the same before and after the failed move, so it proves nothing alone. A
    // different stream on the old source shows that the capture let go, tried and came back.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList now = recordStreamsOn(old->index);
            return now.size() == 1 && now != first &&
                   capture.sourceName() == QStringLiteral("test_out.monitor");
        },
        10s))
        << "recording " << capture.sourceName().toStdString() << ", stopped " << stops;
    // The condition is never true, so this just waits half a second, in which a late stop or a
    // second stream would show up.
    waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(recordStreamsOn(old->index).size(), 1);

    // A stream that is listed could still deliver nothing, so a tone has to arrive as well.
    const std::vector<float> captured =
        recordWhilePlaying(*ring, PulseTestDaemon::defaultSink, sineTone(440, 1.0));
    const auto heard = loudSpan(captured, 0.1f);
    ASSERT_TRUE(heard) << "the old output is no longer recorded";
    EXPECT_NEAR(heard->duration(), 1.0, 0.15);
}

TEST_F(SystemAudioCaptureTest, FollowsWhenTheOutputGoesAwayAndStopsWhenNoneIsLeft) {
    ASSERT_GE(addSink(QStringLiteral("headset_out")), 0);
    ASSERT_TRUE(setDefaultSink(QStringLiteral("headset_out")));
    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    SystemAudioCapture capture(ring);
    std::atomic<int> stops = 0;
    // The callback runs on the capture's worker while the test reads from its own thread. The
    // mutex guards the error, and the counter is atomic so it can be polled without the lock.
    std::mutex lock;
    std::optional<SystemAudioCapture::CaptureError> reported;
    capture.onStopped = [&](const std::optional<SystemAudioCapture::CaptureError>& error) {
        std::scoped_lock guard(lock);
        reported = error;
        ++stops;
    };
    ASSERT_TRUE(capture.start());
    EXPECT_EQ(capture.sourceName(), QStringLiteral("headset_out.monitor"));

    // Unplugging the headset hands the default back to the other output.
    pulseDaemon()->pactl({QStringLiteral("unload-module"), QString::number(loaded.back())});
    // Already unloaded, so TearDown must not unload it again.
    loaded.pop_back();
    ASSERT_TRUE(waitUntil([&] { return capture.sourceName() == "test_out.monitor"; }, 10s))
        << capture.sourceName().toStdString();
    // Moving to another output is not a stop, so the callback has not run.
    EXPECT_EQ(stops, 0);

    // With no output left there is nothing to follow: reported once.
    const int lastOutput = moduleOf(PulseTestDaemon::defaultSink);
    ASSERT_GE(lastOutput, 0);
    pulseDaemon()->pactl({QStringLiteral("unload-module"), QString::number(lastOutput)});
    ASSERT_TRUE(waitUntil([&] { return stops > 0; }, 10s));
    // Leaves time for a second report, which would break the exact count below.
    waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(capture.sourceName().isEmpty());
    {
        // The worker wrote the error under this lock, so it is read under it too.
        std::scoped_lock guard(lock);
        ASSERT_TRUE(reported.has_value());
        EXPECT_EQ(reported->kind, SystemAudioCapture::CaptureError::Kind::Platform);
    }

    // Losing the last output during a capture was reported as a Platform error through the
    // callback. Starting without one fails at once, with its own kind and message.
    auto again = capture.start();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, SystemAudioCapture::CaptureError::Kind::NoAudioOutput);
    EXPECT_EQ(again.error().description(), QStringLiteral("找不到可捕获的音频输出"));
    EXPECT_EQ(recordStreamCount(), 0);
}

TEST_F(SystemAudioCaptureTest, AServerThatDiesIsReportedAndANewOneIsConnectedTo) {
    // Created before the capture so that it collects the messages of the whole loss and return.
    LogCapture log("quillmere.platform");
    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    SystemAudioCapture capture(ring);
    std::atomic<int> stops = 0;
    capture.onStopped = [&](const auto&) { ++stops; };
    ASSERT_TRUE(capture.start());

    // The whole server goes away here, not just an output, so the connection itself breaks.
    pulseDaemon()->stop();
    ASSERT_TRUE(waitUntil([&] { return stops > 0; }, 10s));
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(capture.sourceName().isEmpty());
    EXPECT_TRUE(listInputDevices().empty()) << "no server, no devices, no failure";

    // As after a crash of the sound server: the next start connects afresh.
    QString why;
    ASSERT_TRUE(pulseDaemon()->start(&why)) << why.toStdString();
    // The same capture object is started again: a stop caused by the server does not use it up.
    auto restarted = capture.start();
    ASSERT_TRUE(restarted) << restarted.error().description().toStdString();
    EXPECT_TRUE(waitUntil([&] { return ring->totalWritten() > 0; }, 20s));

    // The system log tells the loss and the return.
    const QString lines = log.messages().join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("lost the connection to the sound server")))
        << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("connected to the sound server")))
        << lines.toStdString();
}

// The owner may let go of the capture from inside its stop callback, which
// runs on the capture's own worker: the program goes on, and a new capture
// records again.
TEST_F(SystemAudioCaptureTest, CanBeReleasedFromItsOwnStopCallback) {
    // The mutex guards both the capture and the counter, because the callback changes them on the
    // worker while the test reads them.
    struct Owner {
        std::mutex mutex;
        std::unique_ptr<SystemAudioCapture> capture;
        int stops = 0;
    };
    auto owner = std::make_shared<Owner>();
    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    {
        // The callback takes the same mutex, so a stop that came early would wait until the
        // capture is stored and started. The block ends before the wait below, otherwise the
        // callback could never get in.
        std::scoped_lock lock(owner->mutex);
        owner->capture = std::make_unique<SystemAudioCapture>(ring);
        // Holds the owner weakly, as the application does.
        owner->capture->onStopped = [weak = std::weak_ptr<Owner>(owner)](const auto&) {
            // A shared pointer in the callback would form a cycle of owner, capture and callback,
            // and none of them would be freed. The pointer locked here keeps the owner alive until
            // the callback returns.
            if (const auto o = weak.lock()) {
                std::scoped_lock lock(o->mutex);
                // Destroys the capture whose callback is running, and the stored callback with it.
                // From here on only the local pointer is used, not what the lambda captured.
                o->capture.reset();
                ++o->stops;
            }
        };
        ASSERT_TRUE(owner->capture->start());
    }

    // Without any output the capture ends itself.
    const int onlyOutput = moduleOf(PulseTestDaemon::defaultSink);
    ASSERT_GE(onlyOutput, 0);
    pulseDaemon()->pactl({QStringLiteral("unload-module"), QString::number(onlyOutput)});
    ASSERT_TRUE(waitUntil(
        [&] {
            // Polls under the lock and lets go between attempts, which gives the callback its
            // chance to take it.
            std::scoped_lock lock(owner->mutex);
            return owner->stops > 0;
        },
        10s));
    {
        std::scoped_lock lock(owner->mutex);
        // Seeing the counter raised means the reset before it is done, as both happen under one
        // lock.
        EXPECT_EQ(owner->capture, nullptr);
        EXPECT_EQ(owner->stops, 1);
    }
    EXPECT_EQ(recordStreamCount(), 0);

    // The output was unloaded above and has to exist again before it can become the default and be
    // recorded.
    ASSERT_GE(
        pulseDaemon()->loadModule(QStringLiteral("module-null-sink"),
                                  {QStringLiteral("sink_name=") + PulseTestDaemon::defaultSink}),
        0);
    ASSERT_TRUE(setDefaultSink(PulseTestDaemon::defaultSink));
    SystemAudioCapture next(ring);
    ASSERT_TRUE(next.start());
    // The ring was also used by the first capture, so only growth from here on shows that the new
    // one records.
    const std::int64_t before = ring->totalWritten();
    EXPECT_TRUE(waitUntil([&] { return ring->totalWritten() > before; }, 20s));
}

TEST_F(SystemAudioCaptureTest, ReleasingACaptureEndsItsStream) {
    const auto ring = std::make_shared<PCMRingBuffer>(16000, 60);
    {
        // Also destroyed without ever having been started.
        SystemAudioCapture idle(ring);
        EXPECT_TRUE(idle.stop()) << "a stop without a start does nothing";
    }
    {
        // There is no call to stop here: leaving the scope alone has to end the recording.
        SystemAudioCapture capture(ring);
        ASSERT_TRUE(capture.start());
        EXPECT_TRUE(waitUntil([] { return recordStreamCount() == 1; }, 5s));
    }
    EXPECT_TRUE(waitUntil([] { return recordStreamCount() == 0; }, 5s));
    // Read only after the server no longer lists the stream, so nothing more may arrive. A stream
    // still running would add about 4800 samples in the 300 ms that follow.
    const std::int64_t afterRelease = ring->totalWritten();
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(ring->totalWritten(), afterRelease);
}

} // namespace
