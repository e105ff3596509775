#include "FakeLLMClient.h"
#include "FakeModelServer.h"
#include "LLMTestSupport.h"

#include "llm/DeepSeekClient.h"
#include "llm/LLMPrompts.h"
#include "llm/SessionSummarizer.h"
#include "llm/SummaryChunks.h"

#include <gtest/gtest.h>

using namespace SessionSummarizer;

namespace {

const QDateTime start(QDate(2025, 3, 4), QTime(9, 41, 7));

// `count` lines of 100 formatted characters, 1 s apart: with a budget of 300
// every two lines form a chunk.
SavedSession sessionOf(int count) {
    SavedSession session{.id = QUuid::createUuid(), .date = start};
    for (int i = 0; i < count; ++i) {
        session.lines.append({.text = QStringLiteral("第%1行").arg(i) + QString(86, u'x'),
                              .date = start.addSecs(i)});
    }
    session.terms = {{QStringLiteral("LiteLLM"), QString(), QStringLiteral("模型网关")}};
    return session;
}

ChunkSectionDraft section(const char* title, const char* summary, QStringList points = {}) {
    return {QString::fromUtf8(title), QString::fromUtf8(summary), points};
}

struct SummaryRun {
    std::expected<std::optional<SessionSummary>, Error> result;
    QList<std::pair<int, int>> progress;
};

SummaryRun summarizeWith(const FakeLLMClient& client, const SavedSession& session,
                         std::stop_source* stop = nullptr,
                         std::function<void(int, int)> onProgress = {}) {
    SummaryRun run{std::nullopt, {}};
    run.result = summarize(
        session, {QStringLiteral("LiteLLM <= Light M")}, QStringLiteral("AI 网关"), client,
        [&](int done, int total) {
            run.progress.append({done, total});
            if (onProgress) {
                onProgress(done, total);
            }
        },
        stop != nullptr ? stop->get_token() : std::stop_token{});
    return run;
}

using Reports = QList<std::pair<int, int>>;

QStringList logSince(qsizetype from) {
    QStringList out;
    for (const QString& line : sessionLogText().mid(from).split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral(" failed: "))) {
            out.append(line.mid(line.indexOf(QStringLiteral("+0000 ")) + 6));
        }
    }
    return out;
}

class SessionSummarizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        client.budget = 300;
        logStart = sessionLogText().size();
    }
    FakeLLMClient client;
    qsizetype logStart = 0;
};

} // namespace

TEST_F(SessionSummarizerTest, NothingToSummarize) {
    const SummaryRun empty = summarizeWith(client, SavedSession{});
    ASSERT_TRUE(empty.result);
    EXPECT_FALSE(empty.result->has_value());
    EXPECT_EQ(client.probes(), 0);
    EXPECT_TRUE(empty.progress.isEmpty());

    client.available = [] { return false; };
    const SummaryRun unavailable = summarizeWith(client, sessionOf(4));
    ASSERT_TRUE(unavailable.result);
    EXPECT_FALSE(unavailable.result->has_value());
    EXPECT_TRUE(client.calls().empty());
    EXPECT_TRUE(unavailable.progress.isEmpty());
}

TEST_F(SessionSummarizerTest, ChunksBecomeChaptersAndTheOverviewTopsThemOff) {
    client.chunk = [](const QString&, int call) -> FakeLLMClient::ChunkReply {
        switch (call) {
        case 0:
            return ChunkSummaryPayload{
                {section(" 开场 ", " 介绍背景 ", {QStringLiteral(" 甲 "), QStringLiteral("  ")}),
                 section("", "只有概括"), section(" ", " ")},
                QList<TermReplacement>{{QStringLiteral("Lite LM"), QStringLiteral("LiteLLM")},
                                       {QStringLiteral("the"), QStringLiteral("LiteLLM")}}};
        case 1:
            return ChunkSummaryPayload{{section(" ", "")}, std::nullopt};
        default:
            return ChunkSummaryPayload{{section("收尾", "总结", {QStringLiteral("乙")})},
                                       std::nullopt};
        }
    };
    client.overview = [](const QString&, int) -> FakeLLMClient::OverviewReply {
        return OverviewSummaryPayload{QStringLiteral(" "),
                                      QStringLiteral(" 全场概要 "),
                                      {QStringLiteral(" 结论一 "), QString()}};
    };
    const SavedSession session = sessionOf(6);
    const SummaryRun run = summarizeWith(client, session);
    ASSERT_TRUE(run.result && run.result->has_value());
    const SessionSummary& summary = **run.result;

    EXPECT_EQ(run.progress, (Reports{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    const QList<LineChunk> chunks = makeChunks(session.lines, 300);
    const auto chunkCalls = client.calls(QStringLiteral("summarizeChunk"));
    ASSERT_EQ(chunkCalls.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(chunkCalls[i].text, chunks[qsizetype(i)].text);
        EXPECT_EQ(chunkCalls[i].scene, QStringLiteral("AI 网关"));
        EXPECT_EQ(chunkCalls[i].list, (QStringList{QStringLiteral("LiteLLM（模型网关）")}));
    }

    QStringList titles;
    for (const SessionSummary::Chapter& c : summary.chapters) {
        titles.append(c.title);
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("开场"), QStringLiteral("分段纪要"),
                                   QStringLiteral("时间段记录"), QStringLiteral("收尾")}));
    EXPECT_EQ(summary.chapters[0].summary, QStringLiteral("介绍背景"));
    EXPECT_EQ(summary.chapters[0].points, QStringList{QStringLiteral("甲")});
    EXPECT_EQ(summary.chapters[1].startLineIndex, 0);
    EXPECT_EQ(summary.chapters[1].endLineIndex, 1);
    EXPECT_EQ(summary.chapters[2].startLineIndex, 2);
    EXPECT_EQ(summary.chapters[2].endDate, session.lines[3].date);

    // The overview sees the chapters, the title falls back to the first one.
    const auto overviewCalls = client.calls(QStringLiteral("summarizeOverview"));
    ASSERT_EQ(overviewCalls.size(), 1u);
    EXPECT_EQ(overviewCalls[0].text, overviewInput(summary.chapters, 2400));
    EXPECT_EQ(summary.title, QStringLiteral("开场"));
    EXPECT_EQ(summary.overview, QStringLiteral("全场概要"));
    EXPECT_EQ(summary.takeaways, QStringList{QStringLiteral("结论一")});
    // The user's own alias first, then the model's pairs that pass.
    EXPECT_EQ(summary.replacements,
              (QList<TermReplacement>{{QStringLiteral("Light M"), QStringLiteral("LiteLLM")},
                                      {QStringLiteral("Lite LM"), QStringLiteral("LiteLLM")}}));
    EXPECT_TRUE(logSince(logStart).isEmpty());
}

TEST_F(SessionSummarizerTest, FailedCallsAreRetriedOnceThenReplacedByTranscriptText) {
    // Chunk 0 fails then succeeds, chunk 1 fails twice, chunk 2 succeeds.
    client.chunk = [](const QString&, int call) -> FakeLLMClient::ChunkReply {
        if (call == 0 || call == 2 || call == 3) {
            return std::unexpected(FakeLLMClient::failure());
        }
        return ChunkSummaryPayload{
            {section("T", "S", {QStringLiteral("p1"), QStringLiteral("p2")})}, std::nullopt};
    };
    client.overview = [](const QString&, int) -> FakeLLMClient::OverviewReply {
        return std::unexpected(FakeLLMClient::failure());
    };
    const SummaryRun run = summarizeWith(client, sessionOf(6));
    ASSERT_TRUE(run.result && run.result->has_value());
    const SessionSummary& summary = **run.result;
    EXPECT_EQ(client.calls(QStringLiteral("summarizeChunk")).size(), 5u);
    EXPECT_EQ(client.calls(QStringLiteral("summarizeOverview")).size(), 2u);
    ASSERT_EQ(summary.chapters.size(), 3);
    EXPECT_EQ(summary.chapters[1].title, QStringLiteral("时间段记录"));
    EXPECT_EQ(run.progress.last(), std::make_pair(4, 4));

    // Overview from the chapters: first title, first four summaries, first six points.
    EXPECT_EQ(summary.title, QStringLiteral("T"));
    EXPECT_EQ(summary.overview,
              QStringLiteral("S ") + summary.chapters[1].summary + QStringLiteral(" S"));
    EXPECT_EQ(summary.takeaways, (QStringList{QStringLiteral("p1"), QStringLiteral("p2"),
                                              QStringLiteral("p1"), QStringLiteral("p2")}));
    EXPECT_EQ(logSince(logStart),
              (QStringList{QStringLiteral("summarizeChunk[1] failed: DeepSeek 返回异常"),
                           QStringLiteral("summarizeOverview failed: DeepSeek 返回异常")}));
}

TEST_F(SessionSummarizerTest, EmptyOverviewFallsBackWithoutALogLine) {
    client.chunk = [](const QString&, int) -> FakeLLMClient::ChunkReply {
        return ChunkSummaryPayload{{section("T", "S")}, std::nullopt};
    };
    client.overview = [](const QString&, int) -> FakeLLMClient::OverviewReply {
        return OverviewSummaryPayload{
            QStringLiteral("标题"), QStringLiteral("  "), {QStringLiteral("丢弃")}};
    };
    const SummaryRun run = summarizeWith(client, sessionOf(2));
    ASSERT_TRUE(run.result && run.result->has_value());
    EXPECT_EQ((*run.result)->title, QStringLiteral("T"));
    EXPECT_EQ((*run.result)->overview, QStringLiteral("S"));
    EXPECT_TRUE((*run.result)->takeaways.isEmpty());
    EXPECT_TRUE(logSince(logStart).isEmpty());
}

TEST_F(SessionSummarizerTest, EveryChunkFailingGivesNoSummary) {
    client.chunk = [](const QString&, int) -> FakeLLMClient::ChunkReply {
        return std::unexpected(FakeLLMClient::failure());
    };
    const SummaryRun run = summarizeWith(client, sessionOf(6));
    ASSERT_TRUE(run.result);
    EXPECT_FALSE(run.result->has_value());
    EXPECT_EQ(run.progress, (Reports{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
    EXPECT_EQ(logSince(logStart).size(), 3);
    EXPECT_TRUE(client.calls(QStringLiteral("summarizeOverview")).empty());
}

TEST_F(SessionSummarizerTest, CancellationEndsTheRunBetweenAndDuringCalls) {
    std::stop_source stop;
    const SummaryRun between = summarizeWith(client, sessionOf(6), &stop, [&](int done, int) {
        if (done == 1) {
            stop.request_stop();
        }
    });
    ASSERT_FALSE(between.result);
    EXPECT_EQ(client.calls(QStringLiteral("summarizeChunk")).size(), 1u);

    // A cancelled call is neither retried nor logged.
    FakeLLMClient cancelling;
    cancelling.budget = 300;
    cancelling.chunk = [](const QString&, int) -> FakeLLMClient::ChunkReply {
        return std::unexpected(FakeLLMClient::cancellation());
    };
    const SummaryRun during = summarizeWith(cancelling, sessionOf(6));
    ASSERT_FALSE(during.result);
    EXPECT_EQ(cancelling.calls().size(), 1u);
    EXPECT_TRUE(logSince(logStart).isEmpty());
}

// The whole way through the cloud client and a loopback chat server.
TEST(SessionSummarizerEndToEnd, SummarisesAgainstAChatCompletionsServer) {
    FakeModelServer server;
    ASSERT_TRUE(server.start());
    server.queue(
        {.body = FakeModelServer::completion(QStringLiteral(
             "```json\n{\"sections\":[{\"title\":\"网关选型\",\"summary\":\"讨论 LiteLLM\","
             "\"points\":[\"统一接口\"]}],\"replacements\":[{\"wrong\":\"Light M\","
             "\"right\":\"LiteLLM\"},{\"wrong\":\"Lite "
             "LM\",\"right\":\"LiteLLM（网关）\"}]}\n```"))});
    server.queue({.body = FakeModelServer::completion(QStringLiteral(
                      "好的：{\"title\":\"AI 网关讨论\",\"overview\":\"团队讨论了网关。\","
                      "\"takeaways\":[\"采用 LiteLLM\"]}"))});
    const DeepSeekClient client(QString::fromLatin1(testApiKey),
                                server.url(QStringLiteral("/v1")).toString(), QStringLiteral("m"),
                                false, {});
    SavedSession session{.id = QUuid::createUuid(), .date = start};
    session.lines = {{.text = QStringLiteral("我们用 Light M 做网关"),
                      .date = start,
                      .speaker = {.kind = Speaker::Kind::Peer}},
                     {.text = QStringLiteral("Lite LM 支持很多模型"), .date = start.addSecs(3)}};
    QList<std::pair<int, int>> progress;
    const auto result =
        summarize(session, {QStringLiteral("LiteLLM <= Light M")}, QStringLiteral("AI"), client,
                  [&](int d, int t) {
                      progress.append({d, t});
                  },
                  {});
    ASSERT_TRUE(result && result->has_value());
    const SessionSummary& summary = **result;
    EXPECT_EQ(summary.title, QStringLiteral("AI 网关讨论"));
    EXPECT_EQ(summary.overview, QStringLiteral("团队讨论了网关。"));
    EXPECT_EQ(summary.takeaways, QStringList{QStringLiteral("采用 LiteLLM")});
    ASSERT_EQ(summary.chapters.size(), 1);
    EXPECT_EQ(summary.chapters[0].title, QStringLiteral("网关选型"));
    EXPECT_EQ(summary.chapters[0].endLineIndex, 1);
    EXPECT_EQ(summary.replacements,
              (QList<TermReplacement>{{QStringLiteral("Light M"), QStringLiteral("LiteLLM")},
                                      {QStringLiteral("Lite LM"), QStringLiteral("LiteLLM")}}));
    EXPECT_EQ(progress, (Reports{{0, 2}, {1, 2}, {2, 2}}));

    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    const QJsonArray chunkMessages = seen[0].body.value(QStringLiteral("messages")).toArray();
    EXPECT_EQ(chunkMessages[0].toObject().value(QStringLiteral("content")).toString(),
              LLMPrompts::chunkSummaryPrompt({QStringLiteral("LiteLLM（常见误识/同音：Light M）")},
                                             QStringLiteral("AI")));
    EXPECT_EQ(
        chunkMessages[1].toObject().value(QStringLiteral("content")).toString(),
        QStringLiteral("[09:41:07] [对方] 我们用 Light M 做网关\n[09:41:10] Lite LM 支持很多模型"));
}
