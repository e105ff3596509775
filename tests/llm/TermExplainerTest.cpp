#include "FakeLLMClient.h"
#include "LLMTestSupport.h"
#include "VirtualTime.h"

#include "data/TextGraphemes.h"
#include "llm/TermExplainer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

TermResult term(const char* spelling) {
    return {QString::fromUtf8(spelling), QString(), QStringLiteral("解释")};
}

QStringList termsOf(const QList<TermResult>& results) {
    QStringList out;
    for (const TermResult& r : results) {
        out.append(r.term);
    }
    return out;
}

// The "terms llm" lines written since `from` characters into the log.
QStringList requestLogLines(qsizetype from) {
    static const QRegularExpression line(QStringLiteral(R"(\+0000 (terms llm: .*))"));
    QStringList out;
    for (const auto& m : line.globalMatch(sessionLogText().mid(from))) {
        out.append(m.captured(1));
    }
    return out;
}

class TermExplainerTest : public ::testing::Test {
protected:
    void SetUp() override { logStart = sessionLogText().size(); }

    void start() {
        explainer = std::make_unique<TermExplainer>(
            client,
            [this](const QList<TermResult>& terms) {
                std::scoped_lock lock(mutex);
                delivered.append(termsOf(terms));
            },
            [this](bool available) {
                std::scoped_lock lock(mutex);
                availability.push_back(available);
            },
            time.timing());
        explainer->start();
        ASSERT_TRUE(time.waitAsleep());
    }

    // One pass of the loop.
    void pass() { ASSERT_TRUE(time.advance(1s)); }

    QList<QStringList> deliveredTerms() {
        std::scoped_lock lock(mutex);
        return delivered;
    }
    std::vector<bool> availabilityReports() {
        std::scoped_lock lock(mutex);
        return availability;
    }
    size_t extractCalls() const { return client->calls(QStringLiteral("extractTerms")).size(); }

    VirtualTime time;
    std::shared_ptr<FakeLLMClient> client = std::make_shared<FakeLLMClient>();
    std::unique_ptr<TermExplainer> explainer;
    std::mutex mutex;
    QList<QStringList> delivered;
    std::vector<bool> availability;
    qsizetype logStart = 0;
};

} // namespace

TEST_F(TermExplainerTest, FlushesAfterAQuietPauseOrAtTheThreshold) {
    start();
    EXPECT_EQ(availabilityReports(), std::vector<bool>{true});

    explainer->feed(QString(49, QLatin1Char('a')));
    pass(); // 1 s after the feed: not yet quiet long enough
    EXPECT_EQ(extractCalls(), 0u);
    pass(); // 2 s
    ASSERT_EQ(extractCalls(), 1u);
    EXPECT_EQ(client->calls()[0].text, QString(49, QLatin1Char('a')));
    EXPECT_TRUE(explainer->pendingText().isEmpty());

    // 399 characters (with the line feed) wait for the pause, 400 do not.
    explainer->feed(QString(398, QLatin1Char('b')));
    pass();
    EXPECT_EQ(extractCalls(), 1u);
    explainer->feed(QString());
    pass();
    ASSERT_EQ(extractCalls(), 2u);
    EXPECT_EQ(client->calls().back().text, QString(398, QLatin1Char('b')));
}

TEST_F(TermExplainerTest, SendsAtMost4000CharactersPerPassAndKeepsTheNewest12000) {
    start();
    // Emoji are two UTF-16 units but one character each.
    const QString thumb = QStringLiteral("👍");
    explainer->feed(thumb.repeated(9000));
    for (qsizetype expected : {4000, 4000, 1000}) {
        pass();
        ASSERT_FALSE(client->calls().empty());
        EXPECT_EQ(TextGraphemes::count(client->calls().back().text), expected);
    }
    EXPECT_EQ(extractCalls(), 3u);
    pass();
    EXPECT_EQ(extractCalls(), 3u);

    explainer->stop();
    const QString oldest = QString(1000, QLatin1Char('o'));
    explainer->feed(oldest + thumb.repeated(11999));
    EXPECT_EQ(explainer->pendingText(), thumb.repeated(11999) + QLatin1Char('\n'));
}

TEST_F(TermExplainerTest, WhiteSpaceAloneIsNeitherSentNorDropped) {
    start();
    explainer->feed(QStringLiteral("  \t"));
    pass();
    pass();
    pass();
    EXPECT_EQ(extractCalls(), 0u);
    EXPECT_EQ(explainer->pendingText(), QStringLiteral("  \t\n"));

    explainer->feed(QStringLiteral("Kubernetes 集群"));
    pass();
    pass();
    ASSERT_EQ(extractCalls(), 1u);
    EXPECT_EQ(client->calls().back().text, QStringLiteral("Kubernetes 集群"));
    EXPECT_TRUE(explainer->pendingText().isEmpty());
}

TEST_F(TermExplainerTest, ADeferredFlushWaitsAtMostSixSeconds) {
    start();
    explainer->setShouldDeferFlush(true);
    explainer->feed(QString(400, QLatin1Char('x')));
    pass(); // due: the postponement starts
    for (int i = 0; i < 5; ++i) {
        pass();
        EXPECT_EQ(extractCalls(), 0u) << "after " << i + 2 << " s";
    }
    pass(); // 6 s after the first postponement
    EXPECT_EQ(extractCalls(), 1u);

    // The next postponement starts afresh, and ends early when the owner
    // is no longer busy.
    explainer->feed(QString(400, QLatin1Char('y')));
    pass();
    pass();
    EXPECT_EQ(extractCalls(), 1u);
    explainer->setShouldDeferFlush(false);
    pass();
    EXPECT_EQ(extractCalls(), 2u);
}

TEST_F(TermExplainerTest, RetriesOnceThenProbesAndLogs) {
    client->extract = [this](const QString&, int call) -> FakeLLMClient::TermsReply {
        time.elapse(1250ms);
        if (call == 0 || call == 2 || call == 3) {
            return std::unexpected(FakeLLMClient::failure());
        }
        return QList<TermResult>{term("RAG"), term("RAG ")};
    };
    start();
    explainer->setUserTerms({QStringLiteral("RAG")});
    explainer->setScenePrompt(QStringLiteral("检索"));
    explainer->feed(QString(400, QLatin1Char('a')));
    pass(); // fails, then succeeds at once with the same chunk
    ASSERT_EQ(extractCalls(), 2u);
    EXPECT_EQ(client->calls()[0].text, client->calls()[1].text);
    EXPECT_EQ(client->calls()[1].list, QStringList{QStringLiteral("RAG")});
    EXPECT_EQ(client->calls()[1].scene, QStringLiteral("检索"));
    EXPECT_EQ(deliveredTerms(), QList<QStringList>{{QStringLiteral("RAG")}});

    explainer->feed(QString(400, QLatin1Char('b')));
    pass(); // fails twice: the chunk is lost, availability is probed again
    EXPECT_EQ(extractCalls(), 4u);
    EXPECT_EQ(client->probes(), 2);
    EXPECT_EQ(availabilityReports(), (std::vector<bool>{true, true}));
    EXPECT_TRUE(explainer->pendingText().isEmpty());
    EXPECT_EQ(deliveredTerms().size(), 1);

    // The results are counted before filtering; time is the request's.
    EXPECT_EQ(requestLogLines(logStart),
              (QStringList{QStringLiteral("terms llm: chars=400 time=2.50s terms=2"),
                           QStringLiteral("terms llm: chars=400 time=2.50s terms=-1")}));
}

TEST_F(TermExplainerTest, AnUnavailableBackEndDropsTheChunk) {
    std::atomic<bool> up{false};
    client->available = [&] { return up.load(); };
    start();
    explainer->feed(QString(400, QLatin1Char('a')));
    pass();
    EXPECT_EQ(extractCalls(), 0u);
    EXPECT_TRUE(explainer->pendingText().isEmpty());
    EXPECT_TRUE(requestLogLines(logStart).isEmpty());

    up = true;
    explainer->feed(QString(400, QLatin1Char('b')));
    pass();
    EXPECT_EQ(extractCalls(), 1u);
    EXPECT_EQ(availabilityReports(), (std::vector<bool>{false, false, true}));
}

TEST_F(TermExplainerTest, ReportsEachTermOnceAcrossSpellings) {
    const QList<QList<TermResult>> replies{
        {term("Kubernetes"), term("GPT-4"), term("LLM"), term("RAG")},
        {term("kubernetes "), term("kubernets"), term("GPT-5"), term("LLMs"), term("  "),
         term("Transformer"), term("transformers")},
        {term("Kubernetes"), term("LLMs"), term("RAG")},
    };
    client->extract = [&](const QString&, int call) {
        return FakeLLMClient::TermsReply(replies[call]);
    };
    start();
    for (int i = 0; i < 3; ++i) {
        explainer->feed(QString(400, QLatin1Char('t')));
        pass();
    }
    EXPECT_EQ(deliveredTerms(),
              (QList<QStringList>{{QStringLiteral("Kubernetes"), QStringLiteral("GPT-4"),
                                   QStringLiteral("LLM"), QStringLiteral("RAG")},
                                  {QStringLiteral("LLMs"), QStringLiteral("Transformer")}}));
    EXPECT_TRUE(requestLogLines(logStart).last().endsWith(QStringLiteral("terms=3")));
}

TEST(TermExplainerKeys, NearDuplicates) {
    struct Case {
        const char* key;
        const char* known;
        bool duplicate;
    };
    const Case cases[] = {
        {"kubernets", "kubernetes", true}, // 9 and 10 characters, distance 1
        {"gpt-5", "gpt-4", true},          // 5 characters, distance 1
        {"llms", "llm", false},            // both need more than 4 characters
        {"abcd", "abce", false},
        {"tensorfolw", "tensorflow", true}, // more than 7: distance 2 allowed
        {"pytroch", "pytorch", false},      // 7: only distance 1
        {"embeddings", "embedding", true},
        {"transformers", "transformer", true},
        {"kubernetes-x", "kubernetes", false}, // lengths differ by 2
        {"向量资料库", "向量数据库", false},
        {"向量数据库们", "向量数据库", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            TermExplainer::isNearDuplicate(QString::fromUtf8(c.key), {QString::fromUtf8(c.known)}),
            c.duplicate)
            << c.key << " / " << c.known;
    }
    EXPECT_EQ(TermExplainer::termKey(QStringLiteral("  KuberNetes \n")),
              QStringLiteral("kubernetes"));
}

// With the real clock: a stop wakes the sleeping loop at once and cancels a
// request in flight, and nothing is sent after it.
TEST(TermExplainerStop, StopEndsTheLoopPromptlyAndNothingFollows) {
    auto client = std::make_shared<FakeLLMClient>();
    std::mutex mutex;
    std::condition_variable_any started;
    bool inFlight = false;
    client->extract = [&](const QString&, int) -> FakeLLMClient::TermsReply {
        {
            std::scoped_lock lock(mutex);
            inFlight = true;
        }
        started.notify_all();
        // Like a real request, it ends when its stop token fires.
        std::mutex waitMutex;
        std::condition_variable_any wake;
        std::unique_lock waitLock(waitMutex);
        wake.wait_for(waitLock, client->lastStopToken(), 30s, [] { return false; });
        return std::unexpected(FakeLLMClient::cancellation());
    };
    int reports = 0;
    auto explainer = std::make_unique<TermExplainer>(
        client, [](const QList<TermResult>&) {}, [&](bool) { ++reports; });
    explainer->start();
    explainer->feed(QString(400, QLatin1Char('a')));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(started.wait_for(lock, 5s, [&] { return inFlight; }));
    }
    const auto asked = std::chrono::steady_clock::now();
    explainer->feed(QString(400, QLatin1Char('b')));
    explainer->stop();
    EXPECT_TRUE(explainer->pendingText().isEmpty());
    explainer.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    // No retry after the cancellation, no further probe.
    EXPECT_EQ(client->calls(QStringLiteral("extractTerms")).size(), 1u);
    EXPECT_EQ(client->probes(), 1);
    EXPECT_EQ(reports, 1);
}

// With the real one-second sleep: a stop wakes it at once. The sleep is the
// real one, watched only to know when the loop has gone to sleep; a sleep
// deaf to the stop would hold the release for most of a second.
TEST(TermExplainerStop, StopWakesTheRealSleepAtOnce) {
    auto client = std::make_shared<FakeLLMClient>();
    const TermExplainer::Timing real = TermExplainer::realTiming();
    std::mutex mutex;
    std::condition_variable wake;
    bool sleeping = false;
    TermExplainer::Timing watched{
        .now = real.now,
        .sleep = [&](std::stop_token stop, TermExplainer::Clock::duration duration) {
            {
                std::scoped_lock lock(mutex);
                sleeping = true;
            }
            wake.notify_all();
            real.sleep(stop, duration);
        }};
    auto idle = std::make_unique<TermExplainer>(
        client, [](const QList<TermResult>&) {}, [](bool) {}, watched);
    idle->start();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(wake.wait_for(lock, 5s, [&] { return sleeping; }));
    }
    const auto before = std::chrono::steady_clock::now();
    idle.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 250ms);
}
