// The microphone's echo filter between the live captures of a real sound
// server: the default output's monitor is the far end, and a microphone in a
// room hears that output through a loopback, 60 ms late at 0.35 times its
// level, resampled on the way as a real room's path is never sample-exact;
// between the other party's sentences the user speaks into the room. Beside
// the filtered capture, a second capture of the same microphone records it
// as it was, to compare.
#include "audio/AudioInputDevice.h"
#include "audio/MicrophoneCapture.h"
#include "audio/MicrophoneEchoFilter.h"
#include "audio/SystemAudioCapture.h"
#include "support/CaptureTestSupport.h"
#include "support/Speech.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace std::chrono_literals;

namespace {

using Clock = PCMRingBuffer::Clock;

class EchoRoomCapture : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PULSE_DAEMON();
        const QStringList format{QStringLiteral("rate=16000"), QStringLiteral("channels=1")};
        modules = {
            pulseDaemon()->loadModule(QStringLiteral("module-null-sink"),
                                      QStringList{QStringLiteral("sink_name=room")} + format),
            pulseDaemon()->loadModule(QStringLiteral("module-remap-source"),
                                      QStringList{QStringLiteral("source_name=room_mic"),
                                                  QStringLiteral("master=room.monitor")} +
                                          format),
            pulseDaemon()->loadModule(QStringLiteral("module-loopback"),
                                      {QStringLiteral("source=") + PulseTestDaemon::defaultSink +
                                           QStringLiteral(".monitor"),
                                       QStringLiteral("sink=room"),
                                       QStringLiteral("latency_msec=60")}),
        };
        ASSERT_TRUE(std::all_of(modules.begin(), modules.end(), [](int m) { return m >= 0; }));
        const auto inputs = pulseDaemon()->pactl(
            {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        ASSERT_TRUE(inputs.has_value());
        ASSERT_TRUE(pulseDaemon()->pactl({QStringLiteral("set-sink-input-volume"),
                                          inputs->section(QLatin1Char('\t'), 0, 0).trimmed(),
                                          QStringLiteral("0.35")}));
        for (const AudioInputDevice& device : listInputDevices()) {
            if (device.uid == QStringLiteral("room_mic")) {
                microphone = device.id;
            }
        }
        ASSERT_TRUE(microphone.has_value());
    }

    void TearDown() override {
        for (auto m = modules.rbegin(); m != modules.rend(); ++m) {
            if (*m >= 0 && pulseDaemon() != nullptr) {
                pulseDaemon()->pactl({QStringLiteral("unload-module"), QString::number(*m)});
            }
        }
    }

    std::vector<int> modules;
    std::optional<std::uint32_t> microphone;
};

// The first sample of the ring captured at `time` or later.
std::int64_t positionAt(const PCMRingBuffer& ring, Clock::time_point time) {
    std::int64_t low = 0;
    std::int64_t high = ring.totalWritten();
    while (low < high) {
        const std::int64_t middle = (low + high) / 2;
        if (ring.captureTime(middle) < time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// Energy of a ring's samples captured between two moments.
double energyBetween(const PCMRingBuffer& ring, Clock::time_point from, Clock::time_point to) {
    const std::int64_t first = positionAt(ring, from);
    const std::int64_t last = positionAt(ring, to);
    if (last <= first) {
        return 0;
    }
    const auto samples = ring.range(first, last - first);
    double energy = 0;
    for (const float s : samples.value_or(std::vector<float>{})) {
        energy += double(s) * s;
    }
    return energy;
}

TEST_F(EchoRoomCapture, TheSpeakersAreRemovedFromTheMicrophoneAndTheUserIsNot) {
    const auto peer = [](const char* text) { return Speech::say(QString::fromUtf8(text)); };
    const std::optional<std::vector<float>> sentences[] = {
        peer("Good morning everyone, thanks for joining the call."),
        peer("The release candidate passed all of the integration tests."),
        peer("Please send me your estimates by Thursday."),
    };
    const auto own = Speech::say(QStringLiteral("I can take the migration myself."), "en-gb+f3");
    ASSERT_TRUE(own && std::all_of(std::begin(sentences), std::end(sentences),
                                   [](const auto& s) { return s.has_value(); }))
        << "espeak-ng or sox is missing";
    std::vector<float> speakers = Speech::silence(0.5);
    std::vector<float> user;
    for (const auto& sentence : sentences) {
        Speech::append(speakers, *sentence);
        Speech::append(speakers, Speech::silence(1.0));
        user.resize(speakers.size(), 0.0f);
        Speech::append(user, *own);
        Speech::append(user, Speech::silence(1.0));
        speakers.resize(user.size(), 0.0f);
    }

    auto system = std::make_shared<PCMRingBuffer>(16000, 60.0, "system audio");
    auto filtered = std::make_shared<PCMRingBuffer>(16000, 60.0, "microphone");
    auto heard = std::make_shared<PCMRingBuffer>(16000, 60.0, "microphone unfiltered");
    auto filter = MicrophoneEchoFilter::create(system, filtered);
    ASSERT_TRUE(filter.has_value());
    SystemAudioCapture systemCapture(system);
    MicrophoneCapture filteredCapture((*filter)->input());
    MicrophoneCapture plainCapture(heard);
    ASSERT_TRUE(systemCapture.start());
    ASSERT_TRUE(filteredCapture.start(*microphone));
    ASSERT_TRUE(plainCapture.start(*microphone));
    (*filter)->start();
    ASSERT_TRUE(waitUntil([&] { return system->totalWritten() > 0; }, 10s));

    const auto userPlaying = pulseDaemon()->startPlaying(QStringLiteral("room"), user);
    ASSERT_TRUE(userPlaying && pulseDaemon()->play(PulseTestDaemon::defaultSink, speakers));
    waitUntil([&] { return userPlaying->state() == QProcess::NotRunning; }, 10s);
    waitUntil([] { return false; }, 500ms);
    (*filter)->stop();
    systemCapture.stop();
    filteredCapture.stop();
    plainCapture.stop();

    // 20 ms steps over what the system audio ring holds: the microphone
    // hears only the speakers while they played within the last 200 ms,
    // and only the user where the speakers were silent for 500 ms. From
    // the second sentence on, the canceller has had one to learn the room.
    const Clock::time_point start = *system->captureTime(0);
    const Clock::time_point end = *system->captureTime(system->totalWritten() - 1);
    const auto secondSentence =
        start + 500ms +
        std::chrono::milliseconds(std::lround(1000.0 * double(sentences[0]->size()) / 16000));
    const double speaking = 1e-4 * 320; // mean square of 1e-4 over 20 ms
    double echoHeard = 1e-12, echoLeft = 1e-12, userHeard = 1e-12, userLeft = 1e-12;
    for (Clock::time_point at = start + 500ms; at + 20ms < end; at += 20ms) {
        const double heardEnergy = energyBetween(*heard, at, at + 20ms);
        if (heardEnergy < speaking) {
            continue;
        }
        const double left = energyBetween(*filtered, at, at + 20ms);
        if (energyBetween(*system, at - 200ms, at + 20ms) > speaking) {
            if (at > secondSentence) {
                echoHeard += heardEnergy;
                echoLeft += left;
            }
        } else if (energyBetween(*system, at - 500ms, at) < speaking / 100) {
            userHeard += heardEnergy;
            userLeft += left;
        }
    }
    const double echoRemoved = 10 * std::log10(echoHeard / echoLeft);
    const double userKept = 10 * std::log10(userLeft / userHeard);
    std::cout << "echo removed: " << echoRemoved << " dB; user's voice: " << userKept << " dB\n";
    EXPECT_GT(echoRemoved, 20.0);
    EXPECT_LT(std::abs(userKept), 1.5);
}

} // namespace
