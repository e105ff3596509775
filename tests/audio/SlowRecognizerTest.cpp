// The finals' queue and the remote engine against a loopback recogniser that
// takes longer than the engine's time limit and, like a real one, works each
// request to its end whether or not anyone still waits for the answer.
#include "audio/FinalQueue.h"
#include "audio/RemoteASREngine.h"
#include "support/LoopbackServer.h"
#include "support/QtPrinters.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// What the recogniser saw: requests per segment, and the most it worked on
// at once, per segment and in all. A segment is known by its audio's length.
struct Workload {
    std::mutex mutex;
    std::map<std::size_t, int> requests;
    std::map<std::size_t, int> working;
    std::map<std::size_t, int> mostAtOnce;
    int workingInAll = 0;
    int mostInAll = 0;

    void begin(std::size_t segment) {
        std::scoped_lock lock(mutex);
        ++requests[segment];
        mostAtOnce[segment] = std::max(mostAtOnce[segment], ++working[segment]);
        mostInAll = std::max(mostInAll, ++workingInAll);
    }
    void end(std::size_t segment) {
        std::scoped_lock lock(mutex);
        --working[segment];
        --workingInAll;
    }
};

struct Delivered {
    std::mutex mutex;
    std::condition_variable changed;
    QStringList texts;
    int lost = 0;

    TranscriptionPipeline::Callbacks callbacks() {
        return {.onText =
                    [this](const TranscriptionPipeline::FinalText& text) {
                        std::scoped_lock lock(mutex);
                        texts.append(text.text);
                        changed.notify_all();
                    },
                .onInterim = [](const QString&) {},
                .onUnrecognized =
                    [this](const TranscriptionPipeline::Unrecognized&) {
                        std::scoped_lock lock(mutex);
                        ++lost;
                        changed.notify_all();
                    }};
    }
};

// Two utterances, each cut off at the engine's limit of 1.1 s by a
// recogniser that takes 1.5 s. Retried at once (the queue's pauses are
// short here), each would reach the recogniser while it still works on the
// first request, time out again and again, and be given up. Instead each is
// sent a second time only after the first request's work is over, with time
// enough for it.
TEST(SlowRecognizer, IsNeverSentSpeechItStillWorksOn) {
    constexpr auto takes = 1500ms;
    Workload seen;
    LoopbackServer server;
    server.server.Post("/v1/audio/transcriptions",
                       [&](const httplib::Request& request, httplib::Response& response) {
                           const std::size_t segment = request.get_file_value("file").content.size();
                           seen.begin(segment);
                           std::this_thread::sleep_for(takes);
                           seen.end(segment);
                           response.set_content(R"({"text":")" + std::to_string(segment) + R"("})",
                                                "application/json");
                       });
    ASSERT_TRUE(server.start());
    // 1 s plus twice the 0.05 s of audio.
    auto engine = RemoteASREngine::create(server.url(QStringLiteral("/v1")).toString(), {}, {},
                                          TestPaths::vadModel(),
                                          {.idle = 25s, .total = 60s, .request = 1s});
    ASSERT_TRUE(engine.has_value());

    Delivered delivered;
    std::stop_source cancel;
    auto queue = std::make_shared<FinalQueue>(
        *engine, QStringList{}, delivered.callbacks(), cancel.get_token(),
        FinalQueue::Options{.inFlight = 2,
                            .retryDelays = {100ms, 200ms, 400ms},
                            .keptSecondsLimit = 120.0,
                            .runInline = false,
                            .now = {},
                            .onTimed = {}});
    const auto now = FinalQueue::Clock::now();
    queue->push(std::vector<float>(800, 0.1f), {now, now + 50ms});
    queue->push(std::vector<float>(816, 0.1f), {now + 1s, now + 1051ms});
    {
        std::unique_lock lock(delivered.mutex);
        delivered.changed.wait_for(lock, 30s,
                                   [&] { return delivered.texts.size() + delivered.lost >= 2; });
    }
    // The WAV files of 800 and 816 samples.
    const std::size_t first = 44 + 2 * 800;
    const std::size_t second = 44 + 2 * 816;
    EXPECT_EQ(delivered.texts, (QStringList{QString::number(first), QString::number(second)}));
    EXPECT_EQ(delivered.lost, 0);
    queue->stop();
    server.stop();

    std::scoped_lock lock(seen.mutex);
    EXPECT_EQ(seen.mostAtOnce, (std::map<std::size_t, int>{{first, 1}, {second, 1}}))
        << "the recogniser was sent speech it was still working on";
    EXPECT_EQ(seen.requests, (std::map<std::size_t, int>{{first, 2}, {second, 2}}));
    EXPECT_LE(seen.mostInAll, 2);
}

} // namespace
