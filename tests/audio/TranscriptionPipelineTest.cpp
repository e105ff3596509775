// The pipeline's cuts, interim text and filtering, on the real detector with
// synthesised speech, stepped one half-second poll at a time.
#include "PipelineTestSupport.h"
#include "support/PulseTestDaemon.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace PipelineTest;

constexpr double rate = Speech::sampleRate;

// Sentences run together with 0.1 s gaps, far shorter than an utterance-ending pause.
std::vector<float> continuousSpeech(double seconds) {
    static const char* const sentences[] = {
        "The quarterly numbers look better than we expected",
        "Our team shipped the new search feature last week",
        "Customers asked for faster exports and cleaner reports",
        "We will review the budget again next month",
        "The database migration finished without any errors",
        "Please keep the meeting notes in the shared folder",
    };
    std::vector<float> track;
    for (std::size_t i = 0; double(track.size()) < seconds * rate; ++i) {
        Speech::append(track, say(sentences[i % std::size(sentences)]));
        Speech::append(track, Speech::silence(0.1));
    }
    return track;
}

std::vector<float> concat(std::initializer_list<std::span<const float>> parts) {
    std::vector<float> all;
    for (auto part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::int64_t position(double seconds) {
    return std::int64_t(seconds * rate);
}

std::vector<float> slice(const std::vector<float>& track, std::int64_t from, std::int64_t to) {
    return {track.begin() + from, track.begin() + to};
}

// The samples the engine was asked about in its call answering `text`
// ("text n" is call n).
std::vector<float> callFor(RecordingEngine& engine, const QString& text) {
    const int n = text.section(QLatin1Char(' '), 1).toInt();
    const auto calls = engine.calls();
    return n >= 1 && n <= int(calls.size()) ? calls[std::size_t(n - 1)] : std::vector<float>{};
}

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        oracle = WhisperVAD::open(TestPaths::vadModel());
        ASSERT_NE(oracle, nullptr);
        ASSERT_FALSE(say("Please send me the report by Friday").empty())
            << "espeak-ng and sox are needed to synthesise speech";
    }

    std::unique_ptr<WhisperVAD> oracle; // the engine's detector, asked directly
};

// A phrase and then silence: cut once 0.3 s of silence follow the last span,
// from 0.2 s before the first span to 0.1 s after the last; what came before
// the cut is gone, so the next phrase is measured from there.
TEST_F(Pipeline, CutsAnUtteranceAtItsEndAndDiscardsTheLeadIn) {
    Harness h;
    const auto& first = say("Please send me the report by Friday");
    const auto& second = say("Thanks a lot for your help");
    std::vector<float> track = Speech::silence(1.0);
    const auto firstAt = Speech::append(track, first);
    Speech::append(track, Speech::silence(1.5));
    const std::size_t firstPart = track.size();
    const auto secondAt = Speech::append(track, second);
    Speech::append(track, Speech::silence(1.5));

    std::size_t cutStep = 0;
    std::size_t steps = 0;
    h.feedInSteps(std::span(track).first(firstPart), [&] {
        ++steps;
        if (cutStep == 0 && !h.delivered->textsNow().isEmpty()) {
            cutStep = steps;
        }
        return false;
    });
    ASSERT_EQ(h.delivered->textsNow().size(), 1);

    // The cut came at the first step whose buffer ends in 0.3 s of silence.
    const std::vector<float> atCut = slice(track, 0, position(0.5 * double(cutStep)));
    const auto spans = oracle->detectSpeech(atCut);
    ASSERT_FALSE(spans.empty());
    const double secs = double(atCut.size()) / rate;
    EXPECT_GE(secs - spans.back().end, 0.3);
    const auto before = oracle->detectSpeech(slice(track, 0, position(0.5 * double(cutStep - 1))));
    EXPECT_TRUE(before.empty() || 0.5 * double(cutStep - 1) - before.back().end < 0.3);

    const std::int64_t start = position(std::max(0.0, spans.front().start - 0.2));
    const std::int64_t end = position(std::min(secs, spans.back().end + 0.1));
    const auto segment = callFor(*h.engine, h.delivered->textsNow().front());
    EXPECT_EQ(segment, slice(track, start, end));
    EXPECT_NEAR(double(start) / rate, firstAt.first - 0.3, 0.15);
    EXPECT_NEAR(double(end) / rate, firstAt.second + 0.2, 0.15);

    // Second phrase: pending restarted right after the first cut.
    h.feedInSteps(std::span(track).subspan(firstPart),
                  [&] { return h.delivered->textsNow().size() == 2; });
    ASSERT_EQ(h.delivered->textsNow().size(), 2);
    const std::vector<float> rest = slice(track, end, std::int64_t(h.fed.size()));
    const auto restSpans = oracle->detectSpeech(rest);
    ASSERT_FALSE(restSpans.empty());
    const std::int64_t start2 = end + position(std::max(0.0, restSpans.front().start - 0.2));
    const std::int64_t end2 =
        end + position(std::min(double(rest.size()) / rate, restSpans.back().end + 0.1));
    EXPECT_EQ(callFor(*h.engine, h.delivered->textsNow()[1]), slice(track, start2, end2));
    EXPECT_NEAR(double(start2) / rate, secondAt.first - 0.3, 0.15);
}

// What a step examines of its buffer (below 30 s): up to the last whole
// 32 ms window of the detector; the rest waits for the next step.
std::span<const float> wholeWindows(const std::vector<float>& buffer) {
    return std::span(buffer).first(buffer.size() - buffer.size() % SpeechStream::windowSamples);
}

// The shortest pause (10 ms steps) after which the detector, looking at
// `prefix` plus the pause as a step would, reports a trailing silence of 0.1
// to 0.26 s: a short pause, below the 0.3 s that ends an utterance.
std::vector<float> shortPauseAfter(WhisperVAD& vad, const std::vector<float>& prefix) {
    for (int ms = 250; ms <= 800; ms += 10) {
        const std::vector<float> pause = Speech::silence(ms / 1000.0);
        const std::vector<float> all = concat({prefix, pause});
        const std::span<const float> buffer = wholeWindows(all);
        const auto spans = vad.detectSpeech(buffer);
        const double silence =
            double(buffer.size()) / rate - (spans.empty() ? 0 : spans.back().end);
        if (!spans.empty() && silence >= 0.1 && silence <= 0.26) {
            return pause;
        }
    }
    ADD_FAILURE() << "no pause gives a short trailing silence";
    return {};
}

// Continuous speech: a short pause cuts at the last span's end, but only once
// 8 s are buffered.
TEST_F(Pipeline, CutsLongSpeechAtAShortPauseOnceEightSecondsAreBuffered) {
    Harness h;
    const std::vector<float> a = continuousSpeech(5.0);
    const std::vector<float> aPause = shortPauseAfter(*oracle, a);
    ASSERT_TRUE(h.feed(concat({a, aPause})));
    EXPECT_TRUE(h.delivered->textsNow().isEmpty()) << "cut below 8 s";

    const std::vector<float> b = continuousSpeech(3.5);
    const std::vector<float> bPause = shortPauseAfter(*oracle, concat({h.fed, b}));
    ASSERT_TRUE(h.feed(concat({b, bPause})));
    ASSERT_EQ(h.delivered->textsNow().size(), 1);

    const auto spans = oracle->detectSpeech(wholeWindows(h.fed));
    ASSERT_FALSE(spans.empty());
    ASSERT_GE(double(h.fed.size()) / rate, 8.0);
    const std::int64_t start = position(std::max(0.0, spans.front().start - 0.2));
    const std::int64_t end = position(spans.back().end);
    EXPECT_EQ(callFor(*h.engine, h.delivered->textsNow().front()), slice(h.fed, start, end));
}

// Speech with no pause at all: nothing is cut before 30 s, then all of it is.
// The detector splits speech that runs past 28 s, which can look like a short
// pause; one step takes the buffer from 27.5 s straight to 30 s.
TEST_F(Pipeline, CutsEverythingAtThirtySeconds) {
    Harness h;
    const std::vector<float> speech = continuousSpeech(31.0);
    h.feedInSteps(std::span(speech).first(std::size_t(position(27.5))), [] { return false; });
    EXPECT_TRUE(h.delivered->textsNow().isEmpty());

    ASSERT_TRUE(h.feed(std::span(speech).subspan(h.fed.size(), std::size_t(position(2.5)))));
    ASSERT_EQ(h.delivered->textsNow().size(), 1);
    const auto spans = oracle->detectSpeech(h.fed);
    ASSERT_FALSE(spans.empty());
    EXPECT_LT(30.0 - spans.back().end, 0.08) << "the last step ended in a pause";
    const std::int64_t start = position(std::max(0.0, spans.front().start - 0.2));
    EXPECT_EQ(callFor(*h.engine, h.delivered->textsNow().front()),
              slice(h.fed, start, position(30.0)));
}

// Each step examines only what arrived since the last: the detector sees a
// sample once, or again only after a cut starts the buffer afresh. Whole
// buffers at every step would come to about 20 times what was fed here.
TEST_F(Pipeline, ExaminesEachSampleOnceWhileSpeechRunsOn) {
    Harness h;
    const std::vector<float> speech = continuousSpeech(20.0);
    h.feedInSteps(std::span(speech).first(std::size_t(position(20.0))), [] { return false; });
    const double examined = double(h.engine->streamedSamples());
    EXPECT_GT(examined, 0.9 * double(h.fed.size()));
    EXPECT_LT(examined, 1.5 * double(h.fed.size()));
}

// No speech: under 0.4 s nothing is examined; 5 s stay buffered; past 6 s the
// buffer is given up and the live line cleared.
TEST_F(Pipeline, GivesUpSilenceAfterSixSeconds) {
    Harness h;
    ASSERT_TRUE(h.feed(Speech::silence(0.3)));
    EXPECT_EQ(h.engine->detections(), 0);

    const std::vector<float> silence = Speech::silence(7.0);
    int flushedAtStep = 0;
    int steps = 0;
    h.feedInSteps(std::span(silence).subspan(std::size_t(position(0.3))), [&] {
        ++steps;
        if (flushedAtStep == 0 && !h.delivered->interimsNow().isEmpty()) {
            flushedAtStep = steps;
        }
        return false;
    });
    // Buffered after each step: 0.8, 1.3, ... s; 6.3 is the first above 6.
    EXPECT_EQ(flushedAtStep, 12);
    EXPECT_EQ(h.delivered->interimsNow(), QStringList{QString()});
    EXPECT_TRUE(h.engine->calls().empty());
    EXPECT_TRUE(h.delivered->textsNow().isEmpty());
}

// A source with nothing playing gives exact zeros: the detector is not asked
// about them, and speech that follows is cut as it would be without them.
TEST_F(Pipeline, AsksTheDetectorNothingAboutDigitalSilence) {
    Harness quiet;
    const std::vector<float> zeros = Speech::silence(4.0);
    quiet.feedInSteps(zeros, [] { return false; });
    EXPECT_EQ(quiet.engine->detections(), 0);

    // Zeros, then a phrase within the same buffer: asked, and cut as usual.
    std::vector<float> track = Speech::silence(0.7);
    const auto at = Speech::append(track, say("Please send me the report by Friday"));
    Speech::append(track, Speech::silence(1.5));
    quiet.feedInSteps(track, [&] { return !quiet.delivered->textsNow().isEmpty(); });
    EXPECT_GT(quiet.engine->detections(), 0);
    ASSERT_EQ(quiet.delivered->textsNow().size(), 1);
    // Nothing was cut or given up before: the buffer is everything fed.
    const auto spans = oracle->detectSpeech(quiet.fed);
    ASSERT_FALSE(spans.empty());
    const double secs = double(quiet.fed.size()) / rate;
    const std::int64_t start = position(std::max(0.0, spans.front().start - 0.2));
    const std::int64_t end = position(std::min(secs, spans.back().end + 0.1));
    EXPECT_EQ(callFor(*quiet.engine, quiet.delivered->textsNow().front()),
              slice(quiet.fed, start, end));
    EXPECT_NEAR(double(start) / rate, 4.0 + at.first - 0.3, 0.15);

    // Noise of one least step of 16-bit audio is not digital silence.
    Harness noisy;
    std::vector<float> hiss = zeros;
    for (std::size_t i = 0; i < hiss.size(); ++i) {
        hiss[i] = (i % 2 == 0 ? 1.0f : -1.0f) / 32768.0f;
    }
    noisy.feedInSteps(hiss, [] { return false; });
    EXPECT_GT(noisy.engine->detections(), 0);
}

// 1 s silence, a phrase, then `silence` seconds of silence.
std::vector<float> phraseThen(const char* text, double silence) {
    std::vector<float> track = Speech::silence(1.0);
    Speech::append(track, say(text));
    Speech::append(track, Speech::silence(silence));
    return track;
}

// The rings live as long as the program: a new session's pipeline starts at
// what is in its ring now and never transcribes what an earlier one left.
TEST_F(Pipeline, TranscribesOnlyWhatArrivesAfterItsStart) {
    const std::vector<float> earlier = phraseThen("Please send me the report by Friday", 1.0);
    Harness h({}, earlier);
    h.feedInSteps(phraseThen("Thanks a lot for your help", 1.0),
                  [&] { return !h.delivered->textsNow().isEmpty(); });
    ASSERT_EQ(h.delivered->textsNow().size(), 1);
    for (const std::vector<float>& call : h.engine->calls()) {
        EXPECT_NE(std::search(h.fed.begin(), h.fed.end(), call.begin(), call.end()), h.fed.end())
            << "recognised " << call.size() << " samples that were not fed after the start";
    }
}

// A sentence said twice is two lines: each has audio of its own. An interim
// that only repeats the last final text is not shown.
TEST_F(Pipeline, DeliversASentenceSaidTwiceButNoInterimRepeatingIt) {
    Harness h(
        [](int, std::size_t, std::stop_token) { return answer(QStringLiteral("same words")); });
    const std::vector<float> one = phraseThen("Please send me the report by Friday", 1.0);
    h.feedInSteps(one, [] { return false; });
    ASSERT_EQ(h.delivered->textsNow(), QStringList{QStringLiteral("same words")});
    const QStringList interimsBefore = h.delivered->interimsNow();
    const std::size_t callsBefore = h.engine->calls().size();

    h.feedInSteps(phraseThen("Please send me the report by Friday", 1.0), [] { return false; });
    EXPECT_GT(h.engine->calls().size(), callsBefore + 1) << "no interim or final was recognised";
    EXPECT_EQ(h.delivered->textsNow(), (QStringList{"same words", "same words"}));
    EXPECT_EQ(h.delivered->interimsNow(), interimsBefore);
}

// One step that holds a finished utterance and the start of the next cuts
// the first and shows the second as interim text at once; a rest without
// speech is not sent anywhere.
TEST_F(Pipeline, ShowsTheSpeechLeftAfterACutAtOnce) {
    Harness h([](int call, std::size_t, std::stop_token) {
        return answer(call == 1 ? QStringLiteral("the final") : QStringLiteral("the rest"));
    });
    std::vector<float> track = phraseThen("Please send me the report by Friday", 0.8);
    Speech::append(track, say("Thanks a lot for your help"));
    ASSERT_TRUE(h.feed(track));
    EXPECT_EQ(h.delivered->textsNow(), QStringList{QStringLiteral("the final")});
    EXPECT_EQ(h.delivered->interimsNow(), QStringList{QStringLiteral("the rest")});

    Harness quiet;
    ASSERT_TRUE(quiet.feed(phraseThen("Please send me the report by Friday", 2.0)));
    EXPECT_EQ(quiet.engine->calls().size(), 1u) << "the silence after the cut was recognised";
}

// A filtered recognition loses only its own text. A failed one is tried
// again once its pause is over, while the next utterance is cut and
// recognised meanwhile; the texts still come in the order spoken.
TEST_F(Pipeline, DropsFilteredTextAndRetriesAFailedFinalInItsPlace) {
    const std::vector<std::expected<std::vector<ASRSegment>, ASREngine::Error>> finals = {
        answer(QStringLiteral("谢谢观看。")),
        std::unexpected(ASREngine::Error{QStringLiteral("语音识别失败")}),
        answer(QStringLiteral("  API、SDK 都好了 ")),
        answer(QStringLiteral("the second phrase")),
    };
    std::atomic<int> finalsGiven = 0;
    // Only whole phrases are fed at once, so every call is a final cut.
    Harness h(
        [&](int, std::size_t, std::stop_token) { return finals.at(std::size_t(finalsGiven++)); });
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(h.feed(phraseThen("Thanks a lot for your help", 0.8)));
    }
    EXPECT_EQ(finalsGiven, 3);
    EXPECT_TRUE(h.delivered->textsNow().isEmpty()) << "the third overtook the failed second";
    ASSERT_TRUE(h.feed(Speech::silence(0.5))); // the first step a second after the failure
    EXPECT_EQ(finalsGiven, 4);
    EXPECT_EQ(h.delivered->textsNow(),
              (QStringList{QStringLiteral("the second phrase"), QStringLiteral("APISDK 都好了")}));
    // The failure is told to the owner, which shows a recogniser that keeps failing.
    std::scoped_lock lock(h.delivered->mutex);
    using Kind = TranscriptionPipeline::Recognition::Kind;
    std::vector<Kind> kinds;
    for (const auto& recognition : h.delivered->recognitions) {
        kinds.push_back(recognition.kind);
    }
    EXPECT_EQ(kinds,
              (std::vector{Kind::Started, Kind::Recognized, Kind::Started, Kind::Failed,
                           Kind::Started, Kind::Recognized, Kind::Started, Kind::Recognized}));
    EXPECT_EQ(h.delivered->recognitions[3].error, QStringLiteral("语音识别失败"));
}

// A recogniser that keeps failing: after its last retry the utterance is
// given up and said to be lost, in its place, with when it was spoken.
TEST_F(Pipeline, SaysAnUtteranceIsLostWhenItsRecognitionKeepsFailing) {
    std::atomic<bool> failing = true;
    Harness h([&](int call, std::size_t,
                  std::stop_token) -> std::expected<std::vector<ASRSegment>, ASREngine::Error> {
        if (failing) {
            return std::unexpected(ASREngine::Error{QStringLiteral("HTTP 500")});
        }
        return answer(QStringLiteral("text %1").arg(call));
    });
    ASSERT_TRUE(h.feed(phraseThen("Please send me the report by Friday", 0.8)));
    // Retries 1, 2 and 4 s after each failure: 7 s and a little.
    for (int i = 0; i < 16 && h.delivered->orderNow().isEmpty(); ++i) {
        ASSERT_TRUE(h.feed(Speech::silence(0.5)));
    }
    EXPECT_EQ(h.engine->calls().size(), 4u);
    failing = false;
    ASSERT_TRUE(h.feed(phraseThen("Thanks a lot for your help", 0.8)));
    EXPECT_EQ(h.delivered->orderNow(),
              (QStringList{QStringLiteral("lost"), QStringLiteral("text 5")}));
    std::scoped_lock lock(h.delivered->mutex);
    ASSERT_EQ(h.delivered->lost.size(), 1u);
    const auto& lost = h.delivered->lost.front();
    EXPECT_EQ(lost.why, TranscriptionPipeline::Unrecognized::Why::Failed);
    EXPECT_EQ(lost.error, QStringLiteral("HTTP 500"));
    EXPECT_GT(lost.seconds, 1.5);
    EXPECT_LT(lost.spoken.first, lost.spoken.last);
}

// What a slow engine and the callbacks report; shared with the loop's thread,
// which outlives the pipeline while a step runs.
struct Probe {
    std::mutex mutex;
    std::condition_variable wake;
    bool recognising = false;
    bool engineGone = false;
    int callbacks = 0;

    void update(const std::function<void()>& change) {
        {
            std::scoped_lock lock(mutex);
            change();
        }
        wake.notify_all();
    }
    template <typename Ready> bool waitFor(Ready ready) {
        std::unique_lock lock(mutex);
        return wake.wait_for(lock, 60s, ready);
    }
};

// Finds speech at the start of every buffer, so each step with audio cuts
// (the pipeline asks only about audio that is not digital silence, hence the
// quiet tone fed to it), and takes `delay` to recognise it, deaf to the stop
// token like a decode that cannot be interrupted.
class SlowEngine final : public ASREngine {
public:
    SlowEngine(std::shared_ptr<Probe> probe, std::chrono::milliseconds delay)
        : probe_(std::move(probe)), delay_(delay) {}
    ~SlowEngine() override {
        probe_->update([&] { probe_->engineGone = true; });
    }

    std::vector<SpeechSpan> detectSpeech(std::span<const float>) override { return {{0.0, 0.1}}; }
    std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float>,
                                                             std::stop_token) override {
        probe_->update([&] { probe_->recognising = true; });
        std::this_thread::sleep_for(delay_);
        return answer(QStringLiteral("slow words"));
    }
    void setForcedLanguage(const std::optional<QString>&) override {}
    void setHotwords(const QStringList&) override {}

private:
    std::shared_ptr<Probe> probe_;
    std::chrono::milliseconds delay_;
};

std::unique_ptr<TranscriptionPipeline> slowPipeline(const std::shared_ptr<PCMRingBuffer>& ring,
                                                    const std::shared_ptr<Probe>& probe,
                                                    std::chrono::milliseconds delay,
                                                    std::function<void()> onText) {
    return std::make_unique<TranscriptionPipeline>(
        ring, std::make_shared<SlowEngine>(probe, delay),
        TranscriptionPipeline::Callbacks{
            .onText =
                [onText = std::move(onText)](const TranscriptionPipeline::FinalText&) { onText(); },
            .onInterim = [probe](const QString&) { probe->update([&] { ++probe->callbacks; }); }});
}

// Stopping wakes the half-second sleep at once: the loop's own thread ends,
// and lets go of the engine, long before the sleep would have run out. (The
// release itself never waits for the thread, so only the thread's end shows
// whether the sleep heard the stop.)
TEST(PipelineLifetime, StoppingEndsTheLoopWithoutWaitingOutTheSleep) {
    auto probe = std::make_shared<Probe>();
    auto ring = std::make_shared<PCMRingBuffer>(Speech::sampleRate, 60.0);
    auto pipeline = slowPipeline(ring, probe, 0ms, [] {});
    pipeline->start();
    std::this_thread::sleep_for(50ms); // well into the first half-second sleep

    QElapsedTimer timer;
    timer.start();
    pipeline.reset();
    ASSERT_TRUE(probe->waitFor([&] { return probe->engineGone; }));
    EXPECT_LT(timer.elapsed(), 200) << "the loop slept on after the stop";
}

// Releasing the pipeline while a recognition runs returns at once; the step
// finishes on the loop's thread, delivers at most once, and then lets go of
// the engine.
TEST(PipelineLifetime, ReleasingMidRecognitionDoesNotWaitForIt) {
    auto probe = std::make_shared<Probe>();
    auto ring = std::make_shared<PCMRingBuffer>(Speech::sampleRate, 60.0);
    auto pipeline =
        slowPipeline(ring, probe, 2s, [probe] { probe->update([&] { ++probe->callbacks; }); });
    pipeline->start();
    ring->write(sineTone(440, 1.0, 0.01f));
    ASSERT_TRUE(probe->waitFor([&] { return probe->recognising; }));

    QElapsedTimer timer;
    timer.start();
    pipeline.reset();
    EXPECT_LT(timer.elapsed(), 1000) << "waited for the 2 s recognition";

    ASSERT_TRUE(probe->waitFor([&] { return probe->engineGone; }));
    std::scoped_lock lock(probe->mutex);
    EXPECT_LE(probe->callbacks, 1);
}

// The owner may drop its last reference from inside a callback, on the
// loop's own thread.
TEST(PipelineLifetime, CanBeReleasedFromItsOwnCallback) {
    struct Owner {
        std::mutex mutex;
        std::unique_ptr<TranscriptionPipeline> pipeline;
    };
    auto owner = std::make_shared<Owner>();
    auto probe = std::make_shared<Probe>();
    auto ring = std::make_shared<PCMRingBuffer>(Speech::sampleRate, 60.0);
    {
        std::scoped_lock lock(owner->mutex);
        owner->pipeline = slowPipeline(ring, probe, 0ms, [owner, probe] {
            std::scoped_lock lock(owner->mutex);
            owner->pipeline.reset();
            probe->update([&] { ++probe->callbacks; });
        });
        owner->pipeline->start();
    }
    ring->write(sineTone(440, 1.0, 0.01f));

    const bool gone = probe->waitFor([&] { return probe->engineGone; });
    std::scoped_lock lock(owner->mutex, probe->mutex);
    EXPECT_TRUE(gone) << "the loop did not end";
    EXPECT_EQ(owner->pipeline, nullptr);
    EXPECT_EQ(probe->callbacks, 1);
    owner->pipeline.reset(); // ends the loop should the callback never have come
}

} // namespace
