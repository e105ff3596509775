// The finals between their cut and their delivery: retries on a clock of
// the test's, the bound on kept audio, two recognitions in flight that
// answer out of order, and giving everything up at a finish's time limit.
#include "audio/FinalQueue.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = FinalQueue::Clock;
using Why = TranscriptionPipeline::Unrecognized::Why;

// One second of audio whose first sample tells which segment it is.
std::vector<float> segment(int number, double seconds = 1.0) {
    std::vector<float> samples(std::size_t(seconds * TranscriptionPipeline::sampleRate), 0.0f);
    samples.front() = float(number);
    return samples;
}

CaptureSpan spokenAt(int second) {
    const Clock::time_point base{};
    return {base + std::chrono::seconds(second), base + std::chrono::seconds(second) + 900ms};
}

// A recogniser scripted by segment: "segment n" unless `answer` says
// otherwise; it records the order of its calls.
class ScriptedEngine final : public ASREngine {
public:
    using Answer =
        std::function<std::expected<std::vector<ASRSegment>, Error>(int segment, std::stop_token)>;
    explicit ScriptedEngine(Answer answer = {}) : answer_(std::move(answer)) {}

    std::vector<SpeechSpan> detectSpeech(std::span<const float>) override { return {}; }
    std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float> samples,
                                                             std::stop_token stop) override {
        return retranscribe(samples, std::move(stop), 0ms);
    }
    std::expected<std::vector<ASRSegment>, Error>
    retranscribe(std::span<const float> samples, std::stop_token stop,
                 std::chrono::milliseconds limit) override {
        const int number = int(samples.front());
        {
            std::scoped_lock lock(mutex_);
            calls_.push_back(number);
            limits_.push_back(limit);
        }
        if (answer_) {
            return answer_(number, stop);
        }
        return std::vector<ASRSegment>{{QStringLiteral("segment %1").arg(number), 0.0f, {}}};
    }
    void setForcedLanguage(const std::optional<QString>&) override {}
    void setHotwords(const QStringList&) override {}

    std::vector<int> calls() {
        std::scoped_lock lock(mutex_);
        return calls_;
    }
    // The time limit each call asked for; zero: the engine's own.
    std::vector<std::chrono::milliseconds> limits() {
        std::scoped_lock lock(mutex_);
        return limits_;
    }

private:
    Answer answer_;
    std::mutex mutex_;
    std::vector<int> calls_;
    std::vector<std::chrono::milliseconds> limits_;
};

std::expected<std::vector<ASRSegment>, ASREngine::Error> failure() {
    return std::unexpected(ASREngine::Error{.message = QStringLiteral("服务器内部出错")});
}

// What the queue hands on, in order: the texts, and "lost <why>" for speech
// given up.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    QStringList order;
    std::vector<TranscriptionPipeline::Unrecognized> lost;

    TranscriptionPipeline::Callbacks callbacks() {
        return {.onText =
                    [this](const TranscriptionPipeline::FinalText& text) {
                        std::scoped_lock lock(mutex);
                        order.append(text.text);
                        changed.notify_all();
                    },
                .onInterim = [](const QString&) {},
                .onUnrecognized =
                    [this](const TranscriptionPipeline::Unrecognized& speech) {
                        std::scoped_lock lock(mutex);
                        order.append(QStringLiteral("lost %1").arg(int(speech.why)));
                        lost.push_back(speech);
                        changed.notify_all();
                    }};
    }
    QStringList now() {
        std::scoped_lock lock(mutex);
        return order;
    }
    bool waitFor(qsizetype count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 30s, [&] { return order.size() >= count; });
    }
};

// A queue run inline on a clock the test moves.
struct InlineQueue {
    explicit InlineQueue(ScriptedEngine::Answer answer = {}, double keptSeconds = 120.0)
        : engine(std::make_shared<ScriptedEngine>(std::move(answer))),
          queue(std::make_shared<FinalQueue>(engine, QStringList{}, received.callbacks(),
                                             cancel.get_token(),
                                             FinalQueue::Options{.inFlight = 1,
                                                                 .retryDelays = {},
                                                                 .keptSecondsLimit = keptSeconds,
                                                                 .runInline = true,
                                                                 .now = [this] { return clock; },
                                                                 .onTimed = {}})) {}
    ~InlineQueue() { queue->stop(); }

    void after(Clock::duration step) {
        clock += step;
        queue->pump();
    }

    Clock::time_point clock{};
    std::stop_source cancel;
    Received received;
    std::shared_ptr<ScriptedEngine> engine;
    std::shared_ptr<FinalQueue> queue;
};

// A failure is retried 1, 2 and 4 s later; a later segment recognised
// meanwhile waits for it, so texts keep the order they were spoken in.
TEST(FinalQueue, RetriesAfterGrowingPausesAndKeepsTheOrderSpoken) {
    int failuresLeft = 2;
    InlineQueue q([&](int number,
                      std::stop_token) -> std::expected<std::vector<ASRSegment>, ASREngine::Error> {
        if (number == 1 && failuresLeft-- > 0) {
            return failure();
        }
        return std::vector<ASRSegment>{{QStringLiteral("segment %1").arg(number), 0.0f, {}}};
    });
    q.queue->push(segment(1), spokenAt(0));
    q.queue->push(segment(2), spokenAt(1));
    q.queue->pump();
    EXPECT_EQ(q.engine->calls(), (std::vector{1, 2}));
    EXPECT_TRUE(q.received.now().isEmpty()) << "segment 2 overtook segment 1";
    EXPECT_EQ(q.queue->undeliveredSince(), spokenAt(0).first);

    q.after(999ms);
    EXPECT_EQ(q.engine->calls().size(), 2u) << "retried before its pause was over";
    q.after(1ms);
    EXPECT_EQ(q.engine->calls(), (std::vector{1, 2, 1}));
    q.after(1999ms);
    EXPECT_EQ(q.engine->calls().size(), 3u);
    q.after(1ms);
    EXPECT_EQ(q.received.now(), (QStringList{"segment 1", "segment 2"}));
    EXPECT_TRUE(q.queue->idle());
    EXPECT_FALSE(q.queue->undeliveredSince());
}

// After the third retry fails too the segment is given up: it is reported
// in its place with the recogniser's words, and the next text follows it.
TEST(FinalQueue, GivesUpAfterTheLastRetryAndReportsItInItsPlace) {
    InlineQueue q([](int number,
                     std::stop_token) -> std::expected<std::vector<ASRSegment>, ASREngine::Error> {
        if (number == 1) {
            return failure();
        }
        return std::vector<ASRSegment>{{QStringLiteral("segment %1").arg(number), 0.0f, {}}};
    });
    q.queue->push(segment(1), spokenAt(0));
    q.queue->pump();
    q.queue->push(segment(2), spokenAt(2));
    for (const auto pause : {1s, 2s, 4s}) {
        q.after(pause);
    }
    EXPECT_EQ(q.engine->calls(), (std::vector{1, 1, 2, 1, 1}));
    ASSERT_EQ(q.received.now(), (QStringList{"lost 0", "segment 2"}));
    const auto& lost = q.received.lost.front();
    EXPECT_EQ(lost.why, Why::Failed);
    EXPECT_EQ(lost.error, QStringLiteral("服务器内部出错"));
    EXPECT_EQ(lost.spoken, spokenAt(0));
    EXPECT_DOUBLE_EQ(lost.seconds, 1.0);
    EXPECT_EQ(q.queue->givenUp(), 1);
}

// More audio waiting than the bound allows: the oldest goes first, and is
// said to be lost to the backlog rather than dropped unseen.
TEST(FinalQueue, GivesUpTheOldestWhenTheKeptAudioPassesItsBound) {
    InlineQueue q({}, 2.5);
    q.queue->push(segment(1), spokenAt(0));
    q.queue->push(segment(2), spokenAt(1));
    EXPECT_TRUE(q.received.now().isEmpty());
    q.queue->push(segment(3), spokenAt(2));
    EXPECT_EQ(q.received.now(), QStringList{QStringLiteral("lost 1")});
    EXPECT_EQ(q.received.lost.front().spoken, spokenAt(0));
    q.queue->pump();
    EXPECT_EQ(q.received.now(), (QStringList{"lost 1", "segment 2", "segment 3"}));
    EXPECT_EQ(q.engine->calls(), (std::vector{2, 3}));
}

// People say the same thing twice ("Yes." "Yes."): a text equal to the last
// one is its own line when its audio is its own, and is dropped only when it
// was recognised from audio that overlaps the last one's.
TEST(FinalQueue, DropsARepeatedTextOnlyWhenItsAudioOverlapsTheLastOnes) {
    InlineQueue q([](int, std::stop_token) {
        return std::expected<std::vector<ASRSegment>, ASREngine::Error>(
            std::vector<ASRSegment>{{QStringLiteral("same"), 0.0f, {}}});
    });
    q.queue->push(segment(1), spokenAt(0));
    q.queue->push(segment(2), spokenAt(1));
    q.queue->pump();
    EXPECT_EQ(q.received.now(), (QStringList{"same", "same"}));

    const CaptureSpan second = spokenAt(1);
    q.queue->push(segment(3), {second.last - 100ms, second.last + 1s});
    q.queue->pump();
    EXPECT_EQ(q.received.now(), (QStringList{"same", "same"}));
    EXPECT_EQ(q.queue->lastText(), QStringLiteral("same"));
}

// A request cut off by the engine's time limit may still be on the
// recogniser's hands: the next try waits as long as it had, counted from
// the time-out (not the 1 and 2 s of a failure), and asks for twice that.
TEST(FinalQueue, RetriesATimedOutRequestOnlyAfterAsLongAgainWithTwiceTheLimit) {
    std::vector<std::chrono::milliseconds> timeouts{3s, 6s};
    InlineQueue q([&](int number,
                      std::stop_token) -> std::expected<std::vector<ASRSegment>, ASREngine::Error> {
        if (!timeouts.empty()) {
            const auto had = timeouts.front();
            timeouts.erase(timeouts.begin());
            return std::unexpected(
                ASREngine::Error{.message = QStringLiteral("请求超时"), .timedOutAfter = had});
        }
        return std::vector<ASRSegment>{{QStringLiteral("segment %1").arg(number), 0.0f, {}}};
    });
    q.queue->push(segment(1), spokenAt(0));
    q.queue->pump();
    q.after(2999ms);
    EXPECT_EQ(q.engine->calls().size(), 1u) << "sent again while the recogniser may still work on it";
    q.after(1ms);
    EXPECT_EQ(q.engine->calls().size(), 2u);
    q.after(5999ms);
    EXPECT_EQ(q.engine->calls().size(), 2u);
    q.after(1ms);
    EXPECT_EQ(q.engine->limits(), (std::vector<std::chrono::milliseconds>{0ms, 6s, 12s}));
    EXPECT_EQ(q.received.now(), QStringList{QStringLiteral("segment 1")});
}

// On its own threads, two at once: the second answers first, yet the
// first is delivered first; a third waits for a free slot.
TEST(FinalQueue, TwoInFlightAnswerOutOfOrderAndArriveInOrder) {
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0;
    int most = 0;
    bool firstStarted = false;
    bool secondDone = false;
    auto engine = std::make_shared<ScriptedEngine>(
        [&](int number,
            std::stop_token) -> std::expected<std::vector<ASRSegment>, ASREngine::Error> {
            std::unique_lock lock(mutex);
            most = std::max(most, ++inFlight);
            // The second waits until the first is surely in flight, or a
            // second thread that happens to start first could finish before
            // the first ever began and the two would never overlap.
            if (number == 1) {
                firstStarted = true;
                changed.notify_all();
                changed.wait_for(lock, 30s, [&] { return secondDone; });
            } else if (number == 2) {
                changed.wait_for(lock, 30s, [&] { return firstStarted; });
                secondDone = true;
                changed.notify_all();
            }
            --inFlight;
            return std::vector<ASRSegment>{{QStringLiteral("segment %1").arg(number), 0.0f, {}}};
        });
    Received received;
    std::stop_source cancel;
    auto queue =
        std::make_shared<FinalQueue>(engine, QStringList{}, received.callbacks(),
                                     cancel.get_token(), FinalQueue::Options{.inFlight = 2});
    for (int i = 1; i <= 3; ++i) {
        queue->push(segment(i), spokenAt(i));
    }
    ASSERT_TRUE(received.waitFor(3));
    EXPECT_EQ(received.now(), (QStringList{"segment 1", "segment 2", "segment 3"}));
    EXPECT_EQ(most, 2);
    queue->stop();
}

// At a finish's time limit the recognitions in flight are cancelled and
// everything not delivered is reported lost for lack of time; the drain
// says it did not complete.
TEST(FinalQueue, GivesEverythingUpWhenTimeRunsOut) {
    auto engine = std::make_shared<ScriptedEngine>(
        [](int, std::stop_token stop) -> std::expected<std::vector<ASRSegment>, ASREngine::Error> {
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(2ms);
            }
            return std::unexpected(ASREngine::Error{.message = {}, .cancelled = true});
        });
    Received received;
    std::stop_source cancel;
    auto queue =
        std::make_shared<FinalQueue>(engine, QStringList{}, received.callbacks(),
                                     cancel.get_token(), FinalQueue::Options{.inFlight = 2});
    queue->push(segment(1), spokenAt(0));
    queue->push(segment(2), spokenAt(1));
    queue->push(segment(3), spokenAt(2));
    std::jthread limit([&] {
        std::this_thread::sleep_for(100ms);
        cancel.request_stop();
    });
    EXPECT_FALSE(queue->drain(cancel.get_token()));
    queue->giveUpAll(Why::OutOfTime);
    EXPECT_EQ(received.now(), (QStringList{"lost 2", "lost 2", "lost 2"}));
    EXPECT_TRUE(queue->idle());
    queue->stop();
}

// A stopped queue hands on nothing more, even what is already recognised.
TEST(FinalQueue, SaysNothingOnceStopped) {
    InlineQueue q;
    q.queue->push(segment(1), spokenAt(0));
    q.queue->stop();
    q.queue->pump();
    q.queue->giveUpAll(Why::OutOfTime);
    EXPECT_TRUE(q.received.now().isEmpty());
}

} // namespace
