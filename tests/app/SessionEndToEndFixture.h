/*
 * Sets up one recording session whose audio travels the whole way: speech played into the default
 * sink or into mic_feed is captured into a ring per side, cut into uploads, answered by the
 * loopback server and read back as transcript lines. SetUp prepares the speech, the microphone and
 * the server before it makes the state, because the session is configured with the server's
 * address and the microphone's name. A test then calls startRecording, plays a track and polls
 * lineCount. The server's answers are steered through atomics that a test may change while uploads
 * are running. TearDown ends the session before it takes the devices away.
 */
#pragma once

// A combined session on the real parts: the test's own PulseAudio daemon
// with a null output and a virtual microphone, speech played into each, the
// live captures, rings, detector and pipelines, and the remote engine
// against a loopback transcription server that answers every upload with a
// text of its own (or, when asked, slowly, with one text, or with an error).
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/LiveCaptureBackend.h"
#include "app/LiveRecognizerFactory.h"
#include "audio/PCMRingBuffer.h"
#include "data/DataFolder.h"
#include "data/SessionStore.h"
#include "platform/BundleResources.h"
#include "support/CaptureTestSupport.h"
#include "support/LoopbackServer.h"
#include "support/QtPrinters.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

// The two labels are compared with what Speaker::textOf returns: the first for sound from the
// system output, the second for the microphone.
inline const QString peer = QStringLiteral("对方");
inline const QString self = QStringLiteral("我");

class SessionEndToEndTest : public ::testing::Test {
protected:
    using Phase = AppState::Phase;

    void SetUp() override {
        REQUIRE_PULSE_DAEMON();
        if (!QFileInfo::exists(TestPaths::vadModel())) {
            GTEST_SKIP() << "the detector model is made by set-up: "
                         << TestPaths::vadModel().toStdString();
        }
        peerSpeech = Speech::say(
            QStringLiteral("The meeting starts with the deployment plan for next week."));
        selfSpeech = Speech::say(QStringLiteral("Thanks, I will share my screen in a moment."));
        if (!peerSpeech || !selfSpeech) {
            GTEST_SKIP() << "espeak-ng and sox are needed to speak";
        }
        loadMicrophone();

        // Every upload gets a text unlike any other, so that no line reads as
        // the echo of another, unless the test asks for one text for all.
        // The server can be made slow, or fail.
        transcriber.server.Post("/v1/audio/transcriptions", [this](const httplib::Request& req,
                                                                   httplib::Response& res) {
            // A WAV header of 44 bytes comes before 16-bit mono samples, so 32044 bytes hold 16000
            // samples. The guard keeps a shorter body from wrapping the unsigned subtraction to a
            // huge length.
            const std::size_t wav = req.get_file_value("file").content.size();
            const double audio = double(wav > 44 ? wav - 44 : 0) / 2.0 / Speech::sampleRate;
            // The delay grows with the audio: at 0.5, a four-second upload is held for two
            // seconds. At 0 the answer comes at once.
            std::this_thread::sleep_for(std::chrono::duration<double>(secondsPerSecond * audio));
            // Counted after the delay and before the failure check, so failed uploads are included
            // and numbers follow the order in which the delays end.
            const int n = ++uploads;
            if (failWith != 0) {
                res.status = failWith;
                res.set_content("{\"error\":\"model is loading\"}", "application/json");
                return;
            }
            // The product wraps at 32 bits, and an odd factor keeps it different for each count: 1
            // gives 2654435769 and 2 gives 1013904242, written in base 36. Neighbouring answers
            // thus share little beyond their frame.
            const QString text = sameText
                                     ? QStringLiteral("都是同一句话")
                                     : QStringLiteral("第%1段 %2")
                                           .arg(n)
                                           .arg(QString::number(0x9e3779b9u * unsigned(n), 36));
            res.set_content(QJsonDocument(QJsonObject{{"text", text}}).toJson().toStdString(),
                            "application/json");
        });
        ASSERT_TRUE(transcriber.start());

        AppState& s = harness.make([](AppEnvironment& env) {
            env.captures = std::make_shared<LiveCaptureBackend>();
            env.recognizers = std::make_shared<LiveRecognizerFactory>();
            env.resourcesDir = BundleResources::resourcesDir();
            // Echo suppression compares line times with the clock.
            env.now = [] { return QDateTime::currentDateTime(); };
        });
        ASSERT_TRUE(DataFolder::ensureExists());
        s.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
        s.backends()->assignRemoteASRURL(transcriber.url(QStringLiteral("/v1")).toString(),
                                         AppStateTestAccess::key());
        s.backends()->assignRemoteASRModel(QStringLiteral("whisper-1"), AppStateTestAccess::key());
        // Must be the source_name given in loadMicrophone, since the session finds its microphone
        // by that name.
        s.session()->assignSource(AudioSource::systemAndMic(QStringLiteral("virtual_mic")),
                       AppStateTestAccess::key());
    }

    void TearDown() override {
        // A session that ended in Failed is stopped here too, not just a running one.
        if (harness.state().session()->phase() != Phase::Idle) {
            harness.state().stop();
        }
        if (pulseDaemon() != nullptr) {
            // The streams get time to close first, so that unloading the microphone is not taken
            // for a device lost in mid-session.
            waitUntil([] { return recordStreamCount() == 0; }, 5s);
            unloadMicrophone();
            if (feedModule >= 0) {
                pulseDaemon()->pactl(
                    {QStringLiteral("unload-module"), QString::number(feedModule)});
            }
        }
    }

    void loadMicrophone() {
        // The feed sink outlives an unplugging: only the source on top of it is unloaded and
        // loaded again, so a test can keep playing into mic_feed under the same name.
        if (feedModule < 0) {
            feedModule = pulseDaemon()->loadModule(QStringLiteral("module-null-sink"),
                                                   {QStringLiteral("sink_name=mic_feed"),
                                                    QStringLiteral("rate=48000"),
                                                    QStringLiteral("channels=2")});
            ASSERT_GE(feedModule, 0);
        }
        // The source reads the monitor of mic_feed, so whatever is played into that sink is heard
        // as the microphone.
        micModule = pulseDaemon()->loadModule(
            QStringLiteral("module-remap-source"),
            {QStringLiteral("source_name=virtual_mic"), QStringLiteral("master=mic_feed.monitor"),
             QStringLiteral("source_properties=device.description=VirtualMic")});
        ASSERT_GE(micModule, 0);
    }

    void unloadMicrophone() {
        if (micModule >= 0) {
            pulseDaemon()->pactl({QStringLiteral("unload-module"), QString::number(micModule)});
            // Cleared so that a test may unplug the microphone itself and TearDown can call this
            // again without unloading twice.
            micModule = -1;
        }
    }

    AppState& state() { return harness.state(); }

    void startRecording() {
        ASSERT_TRUE(waitFor(state().start(), 10000));
        ASSERT_EQ(state().session()->phase(), Phase::Running) << state().session()->phaseMessage().toStdString();
        // Running alone does not show that sound arrives. Speech played before both rings have
        // received samples could lose its beginning.
        ASSERT_TRUE(waitUntil(
            [&] {
                return state().workers().ring->totalWritten() > 0 &&
                       state().workers().micRing->totalWritten() > 0;
            },
            10s))
            << "the captures deliver nothing";
    }

    // Speech with a second of silence after it, so that its end is heard.
    static std::vector<float> withPause(const std::vector<float>& speech) {
        std::vector<float> track = speech;
        Speech::append(track, Speech::silence(1.0));
        return track;
    }

    // Reads the transcript afresh on each call, so it can be polled while lines are still coming
    // in.
    int lineCount(const QString& speaker) {
        const auto& lines = state().session()->transcript().lines();
        return int(std::count_if(lines.begin(), lines.end(), [&](const TranscriptLine& line) {
            return Speaker::textOf(line.speaker) == speaker;
        }));
    }

    AppHarness harness;
    LoopbackServer transcriber;
    // These four are shared between the test's thread and the server's handler threads, hence
    // atomic.
    std::atomic<int> uploads = 0;
    std::atomic<double> secondsPerSecond = 0;
    std::atomic<int> failWith = 0;
    std::atomic<bool> sameText = false;
    // Empty when the speech could not be made; SetUp skips the test then, so test bodies may
    // dereference both unchecked.
    std::optional<std::vector<float>> peerSpeech;
    std::optional<std::vector<float>> selfSpeech;
    // Module indexes from the daemon, with -1 for not loaded.
    int feedModule = -1;
    int micModule = -1;
};
