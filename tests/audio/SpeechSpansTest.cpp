// Spans from stored probabilities against the library's own, and the
// pipeline's step-by-step detection against a detection of the whole buffer.
#include "audio/SpeechSpans.h"
#include "audio/RemoteASREngine.h"
#include "audio/SpeechCuts.h"
#include "audio/SpeechTracker.h"
#include "audio/WhisperVAD.h"
#include "data/DataFolder.h"
#include "support/SessionLogFile.h"
#include "support/Speech.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <whisper.h>

#include <future>
#include <random>

namespace {

// Samples in one detector window: 32 ms at 16 kHz, which is 512.
constexpr std::size_t window = SpeechStream::windowSamples;

// A detector context whose stored probabilities the test writes, so that the
// library builds its segments from any sequence.
class LibrarySpans {
public:
    // A model that fails to load leaves the context null, so check valid() before calling of().
    LibrarySpans() {
        const QByteArray model = TestPaths::vadModel().toUtf8();
        whisper_vad_context_params params = whisper_vad_default_context_params();
        params.n_threads = 1;
        ctx_.reset(whisper_vad_init_from_file_with_params(model.constData(), params));
    }
    bool valid() const { return ctx_ != nullptr; }

    // Makes the context hold as many windows as there are probabilities, overwrites the stored
    // values with the given ones and lets the library build segments from them. The audio behind
    // the detection plays no part in the result.
    std::vector<SpeechSpan> of(const std::vector<float>& probabilities) {
        // Only a change of length needs a detection. Sequences of the same length reuse the array,
        // since every value in it is overwritten below.
        if (sized_ != probabilities.size()) {
            // One detection over as many windows makes room for as many.
            const std::vector<float> zeros(probabilities.size() * window, 0.0f);
            if (!whisper_vad_detect_speech(ctx_.get(), zeros.data(), int(zeros.size()))) {
                ADD_FAILURE() << "detection failed";
                return {};
            }
            sized_ = probabilities.size();
        }
        // The copy below writes straight into the library's array, so a smaller count there would
        // mean writing past its end.
        if (std::size_t(whisper_vad_n_probs(ctx_.get())) != probabilities.size()) {
            ADD_FAILURE() << "the library keeps another count of windows";
            return {};
        }
        std::copy(probabilities.begin(), probabilities.end(), whisper_vad_probs(ctx_.get()));
        whisper_vad_segments* segments =
            whisper_vad_segments_from_probs(ctx_.get(), WhisperVAD::detectionParams());
        std::vector<SpeechSpan> spans;
        // A null result skips the loop and gives no spans.
        for (int i = 0; segments && i < whisper_vad_segments_n_segments(segments); ++i) {
            // The library counts in hundredths of a second. The spans are later compared with ==
            // and no tolerance, so the conversion is the one WhisperVAD itself provides.
            spans.push_back({WhisperVAD::secondsFromCentiseconds(
                                 whisper_vad_segments_get_segment_t0(segments, i)),
                             WhisperVAD::secondsFromCentiseconds(
                                 whisper_vad_segments_get_segment_t1(segments, i))});
        }
        whisper_vad_free_segments(segments);
        return spans;
    }

private:
    // The deleter is a plain function pointer, so it has to be supplied even while the context is
    // still null.
    std::unique_ptr<whisper_vad_context, decltype(&whisper_vad_free)> ctx_{nullptr,
                                                                           &whisper_vad_free};
    // Number of windows the context currently holds. It starts at 0, so the first non-empty
    // sequence runs a detection.
    std::size_t sized_ = 0;
};

// Windows at `level`, `count` of them, appended.
void add(std::vector<float>& probs, float level, std::size_t count) {
    probs.insert(probs.end(), count, level);
}

// Turns runs of (level, windows) into one sequence: {0.0, 10}, {0.9, 7}, {0.0, 30} gives 47
// windows, of which 7, or 224 ms, are speech.
std::vector<float> built(std::initializer_list<std::pair<float, std::size_t>> runs) {
    std::vector<float> probs;
    for (const auto& [level, count] : runs) {
        add(probs, level, count);
    }
    return probs;
}

// 32 ms windows: 8 make 256 ms, 9 make 288 ms, 10 make 320 ms, 875 make 28 s.
TEST(SpeechSpans, BuildsTheLibrarysSpansFromTheSameProbabilities) {
    LibrarySpans library;
    ASSERT_TRUE(library.valid());
    // Most cases come in pairs on either side of a limit, such as 7 against 9 windows of speech,
    // or 9 against 10 windows of pause. In the last one the 875th window falls in the ten windows
    // between the two pauses: 860 + 8 = 868, and 868 + 10 = 878.
    const std::vector<std::pair<const char*, std::vector<float>>> cases = {
        {"one window of silence", built({{0.1f, 1}})},
        {"speech from the first window to the end", built({{0.9f, 40}})},
        {"too short to count", built({{0.0f, 10}, {0.9f, 7}, {0.0f, 30}})},
        {"just long enough", built({{0.0f, 10}, {0.9f, 9}, {0.0f, 30}})},
        {"a pause of 288 ms does not end speech",
         built({{0.0f, 5}, {0.9f, 20}, {0.1f, 9}, {0.9f, 20}, {0.0f, 20}})},
        {"a pause of 320 ms does",
         built({{0.0f, 5}, {0.9f, 20}, {0.1f, 10}, {0.9f, 20}, {0.0f, 20}})},
        {"between the two thresholds is neither",
         built({{0.0f, 5}, {0.9f, 20}, {0.4f, 30}, {0.0f, 20}})},
        {"exactly at the thresholds", built({{0.0f, 5}, {0.5f, 20}, {0.35f, 30}, {0.3499f, 20}})},
        {"close spans share their padding",
         built({{0.0f, 5}, {0.9f, 20}, {0.0f, 12}, {0.9f, 20}, {0.0f, 30}})},
        {"far spans are padded whole",
         built({{0.0f, 5}, {0.9f, 20}, {0.0f, 40}, {0.9f, 20}, {0.0f, 30}})},
        {"speech at the very end is cut off by the buffer",
         built({{0.0f, 20}, {0.9f, 20}, {0.0f, 2}})},
        {"28 s without a pause is split where it is", built({{0.0f, 3}, {0.9f, 1000}})},
        {"28 s split at a pause of 128 ms",
         built({{0.9f, 600}, {0.1f, 4}, {0.9f, 400}, {0.0f, 20}})},
        {"28 s split in a pause that goes on",
         built({{0.9f, 860}, {0.1f, 8}, {0.9f, 10}, {0.1f, 20}, {0.9f, 200}})},
    };
    for (const auto& [name, probs] : cases) {
        // Exact equality: even a difference of one hundredth of a second in a span fails.
        EXPECT_EQ(SpeechSpans::fromProbabilities(probs, WhisperVAD::spanRules()), library.of(probs))
            << name;
    }
    // Checked without the library, because an empty sequence would never run the detection that
    // fills its context.
    EXPECT_TRUE(SpeechSpans::fromProbabilities({}, WhisperVAD::spanRules()).empty());

    // Random speech and pauses of every length, with levels near the
    // thresholds, over buffers up to a minute.
    std::mt19937 random(20261217);
    // In windows: about 0.4 s, 5 s, 30 s and 61 s. The last two are longer than 28 s, so they can
    // also reach the split of long speech.
    for (const std::size_t length : {13u, 160u, 940u, 1900u}) {
        for (int round = 0; round < 150; ++round) {
            std::vector<float> probs;
            // Every third round draws runs of up to 200 windows, or 6.4 s. The others stop at 25,
            // or 0.8 s, and so change level more often.
            std::uniform_int_distribution<int> runLength(1, round % 3 == 0 ? 200 : 25);
            std::uniform_real_distribution<float> level(0.0f, 1.0f);
            while (probs.size() < length) {
                add(probs, level(random), std::size_t(runLength(random)));
            }
            // The last run usually overshoots. Trimming to the exact length also lets all 150
            // rounds share one detection in the library's context.
            probs.resize(length);
            ASSERT_EQ(SpeechSpans::fromProbabilities(probs, WhisperVAD::spanRules()),
                      library.of(probs))
                << "length " << length << ", round " << round;
        }
    }
}

// Starts with 0.6 s of silence, then adds each text followed by its own pause in seconds. If
// synthesis fails for one text the whole track comes back empty, which the callers must check.
std::vector<float> utterances(std::initializer_list<std::pair<const char*, double>> parts) {
    std::vector<float> track = Speech::silence(0.6);
    for (const auto& [text, pause] : parts) {
        const auto said = Speech::say(QString::fromUtf8(text));
        if (!said) {
            return {};
        }
        Speech::append(track, *said);
        Speech::append(track, Speech::silence(pause));
    }
    return track;
}

// One pipeline's buffer as the loop keeps it: fed in pieces, examined at
// every step, its front cut off where SpeechCuts says.
struct Feed {
    // Keeps a pointer to the track, so the track must outlive the feed. The engine is shared,
    // while each feed has a tracker of its own.
    Feed(const std::vector<float>& track, std::shared_ptr<ASREngine> engine)
        : track(&track), tracker(std::move(engine)) {}
    const std::vector<float>* track;
    SpeechTracker tracker;
    // Samples of the track already fed. The buffer's first sample is therefore the track's sample
    // offset - pending.size().
    std::size_t offset = 0;
    std::vector<float> pending;
    // Stays set through steps that are too short to examine, so the first detection after a cut is
    // compared whatever the step number.
    bool justCut = false;
    int cuts = 0;
};

struct Chunking {
    const char* name;
    // Sample counts, picked by step number modulo the size of the list, so both feeds get the same
    // piece in the same round.
    std::vector<std::size_t> pieces; // repeated until the track ends
    int compareEvery;                // steps between comparisons (and after every cut)
};

class StepByStep : public ::testing::TestWithParam<Chunking> {};

// Two pipelines on one engine, fed in turns: at every step each one's spans
// equal a whole-buffer detection over the same windows, right after a cut
// too, and at the end (the last window padded) over everything.
TEST_P(StepByStep, GivesTheSpansOfAWholeBufferDetection) {
    const Chunking chunking = GetParam();
    const std::vector<float> talk =
        utterances({{"Good morning everyone, thanks for joining.", 0.15},
                    {"The release passed all of its tests.", 0.35},
                    {"We still need a decision on the migration.", 1.2},
                    {"Please send me your estimates by Thursday.", 0.1},
                    {"And the report, too, if you can.", 0.7}});
    // Speech with 50 ms gaps for 34 s: cut at a short pause, split by the
    // detector past 28 s, cut at 30 s.
    std::vector<float> monologue = Speech::silence(0.6);
    // Adds whole sentences until at least 34 s, or 544000 samples, are there, which is more than
    // the 30 s cap.
    for (int i = 0; monologue.size() < 34 * 16000; ++i) {
        const auto said = Speech::say(QString::fromUtf8(
            i % 2 == 0 ? "Our team shipped the new search feature last week"
                       : "Customers asked for faster exports and cleaner reports"));
        ASSERT_TRUE(said) << "espeak-ng and sox are needed to synthesise speech";
        Speech::append(monologue, *said);
        Speech::append(monologue, Speech::silence(0.05));
    }
    ASSERT_FALSE(talk.empty());

    // Only speech detection is used in this test; nothing is transcribed.
    const auto engine = RemoteASREngine::create(QStringLiteral("http://127.0.0.1:9/v1"), {}, {},
                                                TestPaths::vadModel());
    ASSERT_TRUE(engine.has_value());
    // A detector separate from the engine, so asking it for whole-buffer answers cannot disturb
    // the streams under test.
    const auto oracle = WhisperVAD::open(TestPaths::vadModel());
    ASSERT_NE(oracle, nullptr);

    // The checks on the number of cuts at the end rely on this order: talk first, monologue
    // second.
    Feed feeds[] = {Feed(talk, *engine), Feed(monologue, *engine)};
    int step = 0;
    int compared = 0;
    bool more = true;
    // Ends after a round in which neither feed had samples left. The shorter track drops out
    // earlier while the other goes on.
    while (more) {
        more = false;
        for (Feed& f : feeds) {
            if (f.offset >= f.track->size()) {
                continue;
            }
            more = true;
            const std::size_t piece = chunking.pieces[std::size_t(step) % chunking.pieces.size()];
            // The last piece is cut to what the track still has.
            const std::size_t n = std::min(piece, f.track->size() - f.offset);
            f.pending.insert(f.pending.end(), f.track->begin() + std::ptrdiff_t(f.offset),
                             f.track->begin() + std::ptrdiff_t(f.offset + n));
            f.offset += n;

            // As the pipeline does: a full buffer is examined to its end.
            constexpr auto cap = std::size_t(SpeechCuts::hardCapSeconds * 16000);
            // Below the cap the tracker decides how much it can take. The cap of 480000 samples is
            // 937.5 windows, so a full buffer ends in half a window and has to be examined as
            // final, with that window padded.
            const std::size_t examined =
                f.pending.size() >= cap ? cap : f.tracker.examinable(f.pending.size());
            // Less than one window may be held back, otherwise detection would lag behind the
            // audio.
            ASSERT_GT(examined + window, std::min(f.pending.size(), cap));
            // Under 0.4 s, or 6400 samples, nothing is examined. The samples stay pending and are
            // seen with the next pieces.
            if (examined < 0.4 * 16000) {
                continue;
            }
            // A view into the pending buffer, valid only until the erase below.
            const std::span<const float> seen = std::span(f.pending).first(examined);
            // The tracker runs at every examined step, even when no comparison follows, because
            // its state has to grow with the buffer.
            const std::vector<SpeechSpan> spans = f.tracker.detect(seen, examined == cap);
            // A whole-buffer detection gets slower as the buffer grows, so fine chunkings compare
            // only now and then. After a cut and at the cap they always do.
            if (step % chunking.compareEvery == 0 || f.justCut || examined == cap) {
                ASSERT_EQ(spans, oracle->detectSpeech(seen))
                    << chunking.name << ": step " << step << ", track of " << f.track->size()
                    << ", at " << f.offset;
                ++compared;
            }
            const SpeechCuts::Plan plan = SpeechCuts::plan(spans, double(examined) / 16000);
            // Seconds become samples again, 2.1 s being 33600. The limit keeps rounding from
            // dropping samples that were not examined yet.
            const auto consumed = std::min(std::size_t(plan.consumed * 16000), examined);
            f.justCut = consumed > 0;
            if (f.justCut) {
                ++f.cuts;
                f.pending.erase(f.pending.begin(), f.pending.begin() + std::ptrdiff_t(consumed));
                // After the erase the buffer begins at another sample, so the windows lie
                // elsewhere and what the tracker kept for the old front no longer fits.
                f.tracker.restart();
            }
        }
        ++step;
    }
    // What remains was never cut and may include samples held back as less than a window. Passing
    // true has that last piece padded and counted.
    for (Feed& f : feeds) {
        if (!f.pending.empty()) {
            EXPECT_EQ(f.tracker.detect(f.pending, true), oracle->detectSpeech(f.pending))
                << chunking.name << ": the last step";
        }
    }
    // Guards against a run that passes because hardly anything was compared.
    EXPECT_GT(compared, 10);
    // Utterances after their pauses; the monologue at a short pause or the cap.
    EXPECT_GE(feeds[0].cuts, 2);
    EXPECT_GE(feeds[1].cuts, 1);
}

// The piece sizes differ in how they meet the 512-sample window: 1024 fits exactly, 8000 leaves
// 320 over, and 311 often completes no new window. The comparison intervals keep the oracle's work
// down: 53 steps of 311 samples are about one second of audio. The lambda names each test, and
// such names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, StepByStep,
    ::testing::Values(Chunking{"half_second", {8000}, 2}, Chunking{"quarter_second", {4000}, 5},
                      Chunking{"one_second", {16000}, 1}, Chunking{"whole_windows", {1024}, 17},
                      Chunking{"less_than_a_window", {311}, 53},
                      Chunking{"irregular", {8000, 97, 4000, 12345, 1, 700, 33000}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Two pipelines' streams on one engine, stepping at the same time on two
// threads: each keeps its own state and gets the spans of its own audio.
TEST(SpeechTracker, TwoStreamsOnOneEngineAtOnceKeepTheirOwnState) {
    const std::vector<float> first =
        utterances({{"Numbers are easy to say.", 0.8}, {"Letters are harder.", 0.5}});
    const std::vector<float> second =
        utterances({{"The weather is lovely today.", 0.4}, {"Let us walk along the river.", 1.0}});
    ASSERT_FALSE(first.empty() || second.empty())
        << "espeak-ng and sox are needed to synthesise speech";
    const auto engine = RemoteASREngine::create(QStringLiteral("http://127.0.0.1:9/v1"), {}, {},
                                                TestPaths::vadModel());
    ASSERT_TRUE(engine.has_value());
    const auto oracle = WhisperVAD::open(TestPaths::vadModel());
    ASSERT_NE(oracle, nullptr);

    // Every half second the spans of everything so far, never cut.
    const auto stepped = [&](const std::vector<float>& track) {
        // Built inside the call, so each thread has its own tracker and shares only the engine.
        SpeechTracker tracker(*engine);
        std::vector<std::vector<SpeechSpan>> answers;
        // A remainder shorter than 8000 samples at the end of the track is not examined, here and
        // in the expected answers alike.
        for (std::size_t end = 8000; end <= track.size(); end += 8000) {
            answers.push_back(tracker.detect(std::span(track).first(tracker.examinable(end))));
        }
        return answers;
    };
    const auto expected = [&](const std::vector<float>& track) {
        std::vector<std::vector<SpeechSpan>> answers;
        for (std::size_t end = 8000; end <= track.size(); end += 8000) {
            // Rounds down to whole windows as the tracker does: 8000 samples become 7680, which is
            // 15 windows.
            answers.push_back(oracle->detectSpeech(std::span(track).first(end - end % window)));
        }
        return answers;
    };
    // Repeated, since one run may happen not to overlap in a harmful way.
    for (int round = 0; round < 3; ++round) {
        // The async policy forces a thread for each. With the default policy both could run one
        // after the other on this thread.
        auto a = std::async(std::launch::async, stepped, std::cref(first));
        auto b = std::async(std::launch::async, stepped, std::cref(second));
        // The oracle is called on this thread only, and is not the detector the two streams use,
        // so it may work while they are still stepping.
        EXPECT_EQ(a.get(), expected(first));
        EXPECT_EQ(b.get(), expected(second));
    }
}

// A stream that fails now and then, as a detector whose computation failed.
class FlakyEngine final : public ASREngine {
public:
    // Wraps a working engine: detection passes through, while its streams fail on every third
    // call.
    explicit FlakyEngine(std::shared_ptr<RemoteASREngine> real) : real_(std::move(real)) {}
    std::vector<SpeechSpan> detectSpeech(std::span<const float> samples) override {
        return real_->detectSpeech(samples);
    }
    // The stream keeps a reference to this engine's counter, so the engine must outlive it.
    std::unique_ptr<SpeechStream> openSpeechStream() override {
        class Flaky final : public SpeechStream {
        public:
            Flaky(std::unique_ptr<SpeechStream> inner, int& calls)
                : inner_(std::move(inner)), calls_(calls) {}
            std::optional<std::vector<float>> probabilities(std::span<const float> samples,
                                                            bool restart) override {
                // Calls 3, 6, 9 and so on fail. The inner stream first gets half of the samples,
                // so its state has moved on although the caller receives nothing. A tracker that
                // simply continued from there would get wrong spans.
                if (++calls_ % 3 == 0) {
                    (void)inner_->probabilities(samples.first(samples.size() / 2), restart);
                    return std::nullopt;
                }
                return inner_->probabilities(samples, restart);
            }

        private:
            std::unique_ptr<SpeechStream> inner_;
            int& calls_;
        };
        return std::make_unique<Flaky>(real_->openSpeechStream(), calls);
    }
    // Required by the interface; these tests do not transcribe, so an empty result is enough.
    std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float>,
                                                             std::stop_token) override {
        return std::vector<ASRSegment>{};
    }
    void setForcedLanguage(const std::optional<QString>&) override {}
    void setHotwords(const QStringList&) override {}

    // Counts the calls of all streams of this engine. The test reads it to learn whether the
    // latest detection failed.
    int calls = 0;

private:
    std::shared_ptr<RemoteASREngine> real_;
};

// A failed detection gives no spans, and the next starts afresh: its spans
// are right again. Each detection writes its session-log line.
TEST(SpeechTracker, StartsAfreshAfterAFailureAndLogsEachDetection) {
    const std::vector<float> track =
        utterances({{"Thanks a lot for your help.", 0.5}, {"See you on Monday.", 0.4}});
    ASSERT_FALSE(track.empty()) << "espeak-ng and sox are needed to synthesise speech";
    ASSERT_TRUE(DataFolder::ensureExists());
    const auto real = RemoteASREngine::create(QStringLiteral("http://127.0.0.1:9/v1"), {}, {},
                                              TestPaths::vadModel());
    ASSERT_TRUE(real.has_value());
    const auto engine = std::make_shared<FlakyEngine>(*real);
    const auto oracle = WhisperVAD::open(TestPaths::vadModel());
    ASSERT_NE(oracle, nullptr);

    // Asked first: the detector logs its own detections too.
    std::vector<std::vector<SpeechSpan>> expected;
    for (std::size_t end = 8000; end <= track.size(); end += 8000) {
        expected.push_back(oracle->detectSpeech(std::span(track).first(end - end % window)));
    }

    SpeechTracker tracker(engine);
    // Lines written before this point, the oracle's included, are left out of the count below.
    const qsizetype linesBefore = SessionLogFile::messages().size();
    int failures = 0;
    int detections = 0;
    for (std::size_t end = 8000; end <= track.size(); end += 8000) {
        const std::vector<SpeechSpan> spans =
            tracker.detect(std::span(track).first(tracker.examinable(end)));
        // The counter still shows the call just made, so a multiple of three means this detection
        // was the failing one.
        if (engine->calls % 3 == 0) {
            EXPECT_TRUE(spans.empty());
            ++failures;
        } else {
            // Failed steps advance the index as well, which keeps it aligned: the third step, at
            // 24000 samples, fails, and the fourth is compared with expected[3], the answer for
            // 32000.
            EXPECT_EQ(spans, expected[std::size_t(detections)]) << "at " << end;
        }
        ++detections;
    }
    // Two failures take at least six steps, so there were also successful detections after a
    // failure.
    EXPECT_GE(failures, 2);
    const QStringList lines = SessionLogFile::messagesSince(linesBefore);
    // Only successful detections write a line: with 7 detections of which 2 failed, 5 lines are
    // expected.
    ASSERT_EQ(lines.size(), detections - failures) << lines.join(QLatin1Char('\n')).toStdString();
    // The first step examines 7680 samples, or 0.48 s, which is logged as 0.5.
    EXPECT_TRUE(
        SessionLogFile::matches(lines[0], QStringLiteral(R"(vad: buf=0\.5s time=\d+\.\d\ds)")))
        << lines[0].toStdString();
}

} // namespace
