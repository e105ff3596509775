// The microphone's echo filter on real speech and the real canceller: the
// speakers play sentences, the microphone hears them at 0.35 times their
// level 60 ms later, and the user speaks in between. The sound server is
// played by the test, on a clock of its own: both sides arrive in 40 ms
// fragments stamped with their capture time, and the filter is driven pass
// by pass, so a late, missing or interrupted side is exactly reproducible.
#include "audio/MicrophoneEchoFilter.h"
#include "support/Speech.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace std::chrono_literals;

namespace {

using Clock = MicrophoneEchoFilter::Clock;

constexpr std::size_t fragment = 640;  // 40 ms, as the captures deliver
constexpr std::size_t echoDelay = 960; // 60 ms
constexpr float echoLevel = 0.35f;

struct Span {
    std::size_t from = 0;
    std::size_t to = 0;
    bool holds(std::size_t i) const { return i >= from && i < to; }
};

// What the speakers play, what the microphone hears, and where.
struct Room {
    std::vector<float> played;
    std::vector<float> heard;
    std::vector<Span> echoes; // of the speakers' sentences after the first
    std::vector<Span> own;    // the user's sentences (the speakers are silent)
};

std::optional<Room> makeRoom() {
    const auto peer = [](const char* text) { return Speech::say(QString::fromUtf8(text)); };
    const std::optional<std::vector<float>> sentences[] = {
        peer("Good morning everyone, thanks for joining the call."),
        peer("The release candidate passed all of the integration tests."),
        peer("We still need a decision on the database migration."),
        peer("Please send me your estimates by Thursday."),
    };
    const auto own1 = Speech::say(QStringLiteral("I can take the migration myself."), "en-gb+f3");
    const auto own2 = Speech::say(QStringLiteral("Thursday works for me."), "en-gb+f3");
    if (!own1 || !own2 ||
        std::any_of(std::begin(sentences), std::end(sentences), [](const auto& s) { return !s; })) {
        return std::nullopt;
    }
    Room room;
    std::vector<float> own;
    std::vector<Span> peerSpans;
    // One turn: the speakers' sentence or the user's, then a pause.
    const auto turn = [&](const std::vector<float>& speaker, const std::vector<float>& user) {
        const std::size_t at = room.played.size();
        if (!speaker.empty()) {
            peerSpans.push_back({at + echoDelay, at + speaker.size() + echoDelay});
        } else {
            room.own.push_back({at, at + user.size()});
        }
        Speech::append(room.played, speaker);
        Speech::append(own, user);
        room.played.resize(std::max(room.played.size(), own.size()), 0.0f);
        Speech::append(room.played, Speech::silence(0.8));
        own.resize(room.played.size(), 0.0f);
    };
    Speech::append(room.played, Speech::silence(0.5));
    own.resize(room.played.size(), 0.0f);
    turn(*sentences[0], {});
    turn(*sentences[1], {});
    turn({}, *own1);
    turn(*sentences[2], {});
    turn(*sentences[3], {});
    turn({}, *own2);
    room.echoes.assign(peerSpans.begin() + 1, peerSpans.end());
    room.heard.assign(room.played.size(), 0.0f);
    for (std::size_t i = 0; i < room.heard.size(); ++i) {
        room.heard[i] = own[i] + (i >= echoDelay ? echoLevel * room.played[i - echoDelay] : 0.0f);
    }
    return room;
}

// How the two captures deliver.
struct Delivery {
    std::chrono::milliseconds farEndLate{0}; // written this long after its capture
    bool noFarEnd = false;                   // system audio never arrives
    std::optional<Span> farEndGap{};         // system audio stopped, then resumed
    std::optional<Span> microphoneGap{};     // the microphone restarted
};

struct Outcome {
    std::vector<float> heard;         // what the microphone delivered, in order
    std::vector<std::size_t> heardAt; // where in the room each of those samples is
    std::vector<float> filtered;
    bool everFrameLate = false; // a frame out later than the wait allows
    bool stampsKept = true;     // every fragment's capture time reached the output
};

Outcome deliver(const Room& room, const Delivery& how) {
    auto system = std::make_shared<PCMRingBuffer>(16000, 60.0, "system audio");
    auto microphone = std::make_shared<PCMRingBuffer>(16000, 60.0, "microphone");
    auto filter = MicrophoneEchoFilter::create(system, microphone);
    EXPECT_TRUE(filter.has_value());
    if (!filter) {
        return {};
    }
    const MicrophoneEchoFilter::Clock::time_point t0 = Clock::now();
    const auto capturedAt = [&](std::size_t end) {
        return t0 + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(double(end) / 16000.0));
    };
    const auto inGap = [](const std::optional<Span>& gap, std::size_t from) {
        return gap && gap->holds(from);
    };

    Outcome outcome;
    std::vector<std::pair<std::int64_t, Clock::time_point>> written; // end, stamp
    std::size_t nearNext = 0;
    std::size_t farNext = 0;
    const std::size_t total = room.heard.size() / fragment * fragment;
    for (Clock::time_point now = t0;; now += 20ms) {
        for (; nearNext < total && capturedAt(nearNext + fragment) <= now; nearNext += fragment) {
            if (inGap(how.microphoneGap, nearNext)) {
                continue;
            }
            const auto begin = room.heard.begin() + std::ptrdiff_t(nearNext);
            filter->get()->input()->write({&*begin, fragment}, capturedAt(nearNext + fragment));
            outcome.heard.insert(outcome.heard.end(), begin, begin + std::ptrdiff_t(fragment));
            for (std::size_t i = 0; i < fragment; ++i) {
                outcome.heardAt.push_back(nearNext + i);
            }
            written.emplace_back(std::int64_t(outcome.heard.size()),
                                 capturedAt(nearNext + fragment));
        }
        for (; !how.noFarEnd && farNext < total &&
               capturedAt(farNext + fragment) + how.farEndLate <= now;
             farNext += fragment) {
            if (!inGap(how.farEndGap, farNext)) {
                system->write({room.played.data() + farNext, fragment},
                              capturedAt(farNext + fragment));
            }
        }
        filter->get()->pass(now);

        for (const auto& [end, stamp] : written) {
            if (now - stamp >= MicrophoneEchoFilter::farEndWait &&
                microphone->totalWritten() < end) {
                outcome.everFrameLate = true;
            }
        }
        if (nearNext >= total && microphone->totalWritten() >= std::int64_t(outcome.heard.size())) {
            break;
        }
        if (now - t0 > std::chrono::duration<double>(double(total) / 16000.0) + 2s) {
            ADD_FAILURE() << "the filter kept " << outcome.heard.size() - microphone->totalWritten()
                          << " samples back";
            break;
        }
    }
    for (const auto& [end, stamp] : written) {
        outcome.stampsKept = outcome.stampsKept && microphone->captureTime(end - 1) == stamp;
    }
    outcome.filtered = microphone->latestSamples(microphone->totalWritten());
    return outcome;
}

// How much quieter the filtered sound is than what was heard, in dB, over
// the samples in `spans` (from `after` on in the room).
double attenuation(const Outcome& outcome, const std::vector<Span>& spans, std::size_t after = 0) {
    double heard = 1e-12;
    double filtered = 1e-12;
    for (std::size_t i = 0; i < outcome.filtered.size(); ++i) {
        const std::size_t at = outcome.heardAt[i];
        if (at >= after &&
            std::any_of(spans.begin(), spans.end(), [&](const Span& s) { return s.holds(at); })) {
            heard += double(outcome.heard[i]) * outcome.heard[i];
            filtered += double(outcome.filtered[i]) * outcome.filtered[i];
        }
    }
    return 10.0 * std::log10(heard / filtered);
}

// How far the filtered sound strays from what was heard, in dB below it,
// over `spans`. The canceller works in blocks and hands its output back a
// few ms late; that delay, the same throughout, is not counted.
double distortion(const Outcome& outcome, const std::vector<Span>& spans) {
    std::vector<std::size_t> measured;
    for (std::size_t i = 0; i < outcome.filtered.size(); ++i) {
        if (std::any_of(spans.begin(), spans.end(),
                        [&](const Span& s) { return s.holds(outcome.heardAt[i]); })) {
            measured.push_back(i);
        }
    }
    double best = -100.0;
    for (std::size_t lag = 0; lag <= 320; ++lag) {
        double heard = 1e-12;
        double difference = 1e-12;
        for (const std::size_t i : measured) {
            const float filtered =
                i + lag < outcome.filtered.size() ? outcome.filtered[i + lag] : 0;
            heard += double(outcome.heard[i]) * outcome.heard[i];
            difference +=
                (double(filtered) - outcome.heard[i]) * (double(filtered) - outcome.heard[i]);
        }
        best = std::max(best, 10.0 * std::log10(heard / difference));
    }
    return best;
}

class MicrophoneEchoFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        room = makeRoom();
        if (!room) {
            GTEST_SKIP() << "espeak-ng or sox is missing";
        }
    }

    std::optional<Room> room;
};

// Whichever way the system audio arrives, the microphone's sound comes
// through, none of it held back past the wait, each piece under its capture
// time; the echo is gone wherever system audio was there to cancel it, and
// the user's own voice is left as it was.
TEST_F(MicrophoneEchoFilterTest, RemovesTheEchoAndKeepsTheUsersVoiceHoweverTheSidesArrive) {
    const std::size_t third = room->echoes[1].from; // the speakers' third sentence
    const struct {
        const char* what;
        Delivery how;
        std::size_t measuredFrom; // where the echo must be gone from
    } cases[] = {
        {"both sides in step", {}, 0},
        {"system audio later than the microphone, within the wait", {.farEndLate = 80ms}, 0},
        {"system audio stopped during the second sentence and resumed",
         {.farEndGap = Span{room->echoes[0].from, room->echoes[0].to}},
         third},
        {"the microphone restarted during the second sentence",
         {.microphoneGap = Span{room->echoes[0].from, room->echoes[0].to}},
         third},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = deliver(*room, c.how);
        ASSERT_EQ(outcome.filtered.size(), outcome.heard.size());
        EXPECT_FALSE(outcome.everFrameLate);
        EXPECT_TRUE(outcome.stampsKept);
        EXPECT_GT(attenuation(outcome, room->echoes, c.measuredFrom), 25.0);
        EXPECT_LT(std::abs(attenuation(outcome, room->own)), 1.0);
        EXPECT_GT(distortion(outcome, room->own), 20.0);
    }
}

// A stop while frames wait for their system audio: finishing hands every
// whole frame taken so far on at once, and nothing after it.
TEST_F(MicrophoneEchoFilterTest, FinishingPassesOnWhatWaitsForItsSystemAudio) {
    auto system = std::make_shared<PCMRingBuffer>(16000, 60.0, "system audio");
    auto microphone = std::make_shared<PCMRingBuffer>(16000, 60.0, "microphone");
    auto filter = MicrophoneEchoFilter::create(system, microphone);
    ASSERT_TRUE(filter.has_value());
    const auto now = Clock::now();
    const std::vector<float> heard(room->heard.begin(), room->heard.begin() + 1600);
    (*filter)->input()->write(heard, now);
    (*filter)->pass(now);
    EXPECT_EQ(microphone->totalWritten(), 0) << "the frames did not wait for their system audio";
    (*filter)->finish();
    EXPECT_EQ(microphone->totalWritten(), 1600);
    (*filter)->input()->write(heard, now + 100ms);
    (*filter)->pass(now + 1s);
    EXPECT_EQ(microphone->totalWritten(), 1600) << "a finished filter went on";
}

// No system audio at all (a silent or gone output): each frame waits no
// longer than the wait and passes as it was heard.
TEST_F(MicrophoneEchoFilterTest, WithoutSystemAudioTheMicrophonePassesUnchangedAfterTheWait) {
    const Outcome outcome = deliver(*room, {.noFarEnd = true});
    ASSERT_EQ(outcome.filtered.size(), outcome.heard.size());
    EXPECT_FALSE(outcome.everFrameLate);
    EXPECT_TRUE(outcome.stampsKept);
    EXPECT_GT(distortion(outcome, {{0, room->heard.size()}}), 40.0);
}

} // namespace
