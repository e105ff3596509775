// The pipeline against recognisers that are slow, busy or hung: utterances
// stay apart however late the steps come, a final never waits for an
// interim, interims keep the upload within one and a half times what was
// heard, and a stop still recognises what was said before it (bounded).
// Real detector, synthesised speech, steps driven by the test.
#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>

namespace {

using namespace PipelineTest;

constexpr double rate = Speech::sampleRate;

std::int64_t position(double seconds) {
    return std::int64_t(seconds * rate);
}

// Where each phrase of a track lies, in seconds.
struct Track {
    std::vector<float> samples;
    std::vector<std::pair<double, double>> phrases;

    void add(const char* text, double pauseAfter) {
        phrases.push_back(Speech::append(samples, say(text)));
        Speech::append(samples, Speech::silence(pauseAfter));
    }
};

// Eight utterances with pauses from a breath to a long stop.
Track meeting() {
    Track track;
    Speech::append(track.samples, Speech::silence(0.5));
    track.add("Good morning everyone, thanks for joining the call today.", 1.2);
    track.add("The release candidate passed all of the integration tests.", 0.8);
    track.add("We still need a decision on the database migration.", 1.5);
    track.add("Please send me your estimates by Thursday.", 0.9);
    track.add("The customer asked whether the export can include charts.", 1.3);
    track.add("I think we can ship that in the next sprint.", 0.9);
    track.add("Let us review the open bugs before lunch.", 1.1);
    track.add("That is all from my side, thank you.", 2.0);
    return track;
}

// Where `segment` starts in `track`; -1 when it is no slice of it.
std::int64_t offsetIn(const std::vector<float>& track, const std::vector<float>& segment) {
    const auto found = std::search(track.begin(), track.end(), segment.begin(), segment.end());
    return found == track.end() ? -1 : std::int64_t(found - track.begin());
}

class Pacing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(say("Please send me the report by Friday").empty())
            << "espeak-ng and sox are needed to synthesise speech";
        ASSERT_TRUE(Harness().engine->hasDetector());
    }
};

// A slow recogniser makes the steps far apart: one step may find several
// utterances and their pauses. Each is its own final, in order, and each
// segment holds its own phrase and none of the others.
TEST_F(Pacing, UtterancesStayApartWhenOneStepFindsSeveral) {
    Harness h;
    Track track;
    Speech::append(track.samples, Speech::silence(0.5));
    track.add("Please send me the report by Friday", 0.8);
    track.add("Thanks a lot for your help", 0.6);
    track.add("We will review the budget again next month", 0.8);
    ASSERT_TRUE(h.feed(track.samples));

    ASSERT_EQ(h.delivered->textsNow().size(), 3);
    const auto calls = h.engine->calls();
    ASSERT_EQ(calls.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int64_t at = offsetIn(track.samples, calls[i]);
        ASSERT_GE(at, 0);
        const double from = double(at) / rate;
        const double to = from + double(calls[i].size()) / rate;
        EXPECT_LE(from, track.phrases[i].first) << "segment " << i;
        EXPECT_GE(to, track.phrases[i].second) << "segment " << i;
        if (i > 0) {
            EXPECT_GT(from, track.phrases[i - 1].second)
                << "segment " << i << " holds the phrase before";
        }
        if (i + 1 < 3) {
            EXPECT_LT(to, track.phrases[i + 1].first)
                << "segment " << i << " holds the phrase after";
        }
    }
}

// An interim in flight when the utterance ends: the final is recognised and
// delivered at once, the interim is cancelled, and its late answer is not
// shown over the final.
TEST_F(Pacing, AFinalDoesNotWaitForAnInterimInFlight) {
    std::atomic<bool> interimCancelled = false;
    std::atomic<bool> releaseInterim = false;
    Harness h(
        [&](int call, std::size_t, std::stop_token stop) {
            if (call == 1) {
                // The interim: a recogniser that takes its time.
                while (!stop.stop_requested() && !releaseInterim) {
                    std::this_thread::sleep_for(2ms);
                }
                interimCancelled = stop.stop_requested();
                return answer(QStringLiteral("stale guess"));
            }
            return answer(QStringLiteral("the final"));
        },
        {}, true);
    const std::vector<float>& phrase = say("We will review the budget again next month");
    std::vector<float> track = Speech::silence(0.3);
    Speech::append(track, phrase);
    const std::size_t during = track.size() - std::size_t(position(0.5));
    ASSERT_TRUE(h.feed(std::span(track).first(during)));
    ASSERT_TRUE(waitUntilTrue([&] { return h.engine->calls().size() == 1; }))
        << "no interim was asked";

    Speech::append(track, Speech::silence(1.0));
    ASSERT_TRUE(h.feed(std::span(track).subspan(during)));
    EXPECT_EQ(h.delivered->textsNow(), QStringList{QStringLiteral("the final")});
    EXPECT_TRUE(waitUntilTrue([&] { return interimCancelled.load(); }))
        << "the interim was not cancelled";

    releaseInterim = true;
    ASSERT_TRUE(h.feed(Speech::silence(0.5)));
    EXPECT_TRUE(h.delivered->interimsNow().isEmpty());
}

// Recognisers of three speeds (seconds per second of audio, taken on the
// loop's clock) over a meeting's worth of speech: every utterance is its own
// final, the upload stays within one and a half times what was heard, and a
// fast recogniser still keeps the live line going.
TEST_F(Pacing, UploadStaysWithinOneAndAHalfTimesWhatWasHeard) {
    const Track track = meeting();
    for (const double speed : {0.0, 0.3, 0.6}) {
        SCOPED_TRACE(speed);
        std::shared_ptr<StepGate> clock;
        Harness h([&](int call, std::size_t samples, std::stop_token) {
            clock->advance(std::chrono::duration<double>(speed * double(samples) / rate));
            return answer(QStringLiteral("text %1").arg(call));
        });
        clock = h.gate;
        h.feedInSteps(track.samples, [] { return false; });

        EXPECT_EQ(h.delivered->textsNow().size(), qsizetype(track.phrases.size()));
        std::size_t uploaded = 0;
        for (const auto& call : h.engine->calls()) {
            uploaded += call.size();
        }
        EXPECT_LE(double(uploaded) / double(track.samples.size()), 1.5);
        if (speed == 0.0) {
            EXPECT_GE(h.delivered->interimsNow().size(), qsizetype(track.phrases.size()) / 2);
        }
    }
}

// Stop right after the last word: what was said is cut, the unfinished
// utterance included, recognised and delivered in order, stamped with when
// it was spoken; then the pipeline says it has finished.
TEST_F(Pacing, FinishDeliversWhatWasSaidBeforeTheStop) {
    Harness h;
    Track track;
    Speech::append(track.samples, Speech::silence(0.5));
    track.add("Please send me the report by Friday", 0.8);
    track.add("Thanks a lot for your help", 0.16);
    const auto heardAt = PCMRingBuffer::Clock::now();
    h.ring->write(track.samples, heardAt);

    const auto finished = h.finish();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->droppedSegments, 0);
    ASSERT_EQ(h.delivered->textsNow(),
              (QStringList{QStringLiteral("text 1"), QStringLiteral("text 2")}));

    // The ring's stamps put the last sample at `heardAt`; the detector's
    // padding, and a last span that runs on to the stop, make the spans a
    // little wider than the phrases.
    const double total = double(track.samples.size()) / rate;
    const auto capturedAt = [&](double second) {
        return heardAt - std::chrono::duration_cast<PCMRingBuffer::Clock::duration>(
                             std::chrono::duration<double>(total - second));
    };
    std::scoped_lock lock(h.delivered->mutex);
    for (std::size_t i = 0; i < 2; ++i) {
        const CaptureSpan& spoken = h.delivered->spoken[i];
        EXPECT_LT(std::chrono::abs(spoken.first - capturedAt(track.phrases[i].first)), 250ms) << i;
        EXPECT_LT(std::chrono::abs(spoken.last - capturedAt(track.phrases[i].second)), 250ms) << i;
    }
}

// A recogniser that never answers: the stop's wait ends at its limit, the
// recognition is cancelled and the speech counted as dropped and reported.
TEST_F(Pacing, FinishGivesUpAtItsLimit) {
    Harness h([](int, std::size_t,
                 std::stop_token stop) -> std::expected<std::vector<ASRSegment>, ASREngine::Error> {
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(2ms);
        }
        return std::unexpected(
            ASREngine::Error{.message = QStringLiteral("已取消"), .cancelled = true});
    });
    Track track;
    track.add("Please send me the report by Friday", 0.1);
    h.ring->write(track.samples);

    QElapsedTimer timer;
    timer.start();
    const auto finished = h.finish(300ms);
    ASSERT_TRUE(finished);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(finished->droppedSegments, 1);
    EXPECT_GT(finished->droppedSeconds, 1.0);
    EXPECT_TRUE(h.delivered->textsNow().isEmpty());
    // Said to be lost, not dropped unseen.
    std::scoped_lock lock(h.delivered->mutex);
    ASSERT_EQ(h.delivered->lost.size(), 1u);
    EXPECT_EQ(h.delivered->lost.front().why, TranscriptionPipeline::Unrecognized::Why::OutOfTime);
}

} // namespace
