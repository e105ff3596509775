#include "data/TextGraphemes.h"
#include "llm/SummaryChunks.h"
#include "llm/SummaryGlossary.h"

#include <gtest/gtest.h>

using namespace SessionSummarizer;

namespace {

const QDateTime start(QDate(2025, 3, 4), QTime(9, 41, 7)); // local time

// A line whose formatted form ("[HH:mm:ss] " + text) has `length` characters.
SavedSession::Line lineOf(qsizetype length, double secondsAfterStart, QChar fill = u'x') {
    return {.text = QString(length - 11, fill),
            .date = start.addMSecs(qint64(secondsAfterStart * 1000))};
}

QList<std::pair<qint64, qint64>> ranges(const QList<LineChunk>& chunks) {
    QList<std::pair<qint64, qint64>> out;
    for (const LineChunk& c : chunks) {
        out.append({c.startLineIndex, c.endLineIndex});
    }
    return out;
}

using Ranges = QList<std::pair<qint64, qint64>>;

SessionSummary::Chapter chapter(const QString& title, const QString& summary, int minute) {
    return {.title = title,
            .summary = summary,
            .points = {},
            .startLineIndex = 0,
            .endLineIndex = 0,
            .startDate = start.addSecs(60 * minute),
            .endDate = start.addSecs(60 * minute)};
}

} // namespace

TEST(SummaryChunksTest, FormatsLinesWithLocalTimeAndSpeaker) {
    SavedSession::Line line{
        .text = QStringLiteral("你好"), .date = start, .speaker = {.kind = Speaker::Kind::Peer}};
    EXPECT_EQ(formatLine(line), QStringLiteral("[09:41:07] [对方] 你好"));
    line.speaker = Speaker::fromText(QString());
    EXPECT_EQ(formatLine(line), QStringLiteral("[09:41:07] 你好"));
    line.speaker = {};
    line.date = start.toUTC();
    EXPECT_EQ(formatLine(line), QStringLiteral("[09:41:07] 你好"));
}

TEST(SummaryChunksTest, CutsAtTheBudgetOrAtAPauseOnceNearlyFull) {
    struct Case {
        const char* name;
        QList<SavedSession::Line> lines;
        int budget;
        Ranges expected;
    };
    const Case cases[] = {
        // The budget is raised to 300: 100 + 101 fits, a third line (302) does not.
        {"budget floor",
         {lineOf(100, 0), lineOf(100, 1), lineOf(100, 2), lineOf(100, 3)},
         100,
         {{0, 1}, {2, 3}}},
        // 216 characters held (72 % of 300) and a 10 s pause: close.
        {"pause when nearly full",
         {lineOf(120, 0), lineOf(95, 1), lineOf(50, 11)},
         300,
         {{0, 1}, {2, 2}}},
        {"9.9 s is no pause", {lineOf(120, 0), lineOf(95, 1), lineOf(50, 10.9)}, 300, {{0, 2}}},
        {"a pause below the soft limit",
         {lineOf(120, 0), lineOf(94, 1), lineOf(50, 61)},
         300,
         {{0, 2}}},
        {"clock going backwards",
         {lineOf(120, 0), lineOf(95, 1), lineOf(50, -3600)},
         300,
         {{0, 2}}},
        {"an overlong line stands alone",
         {lineOf(50, 0), lineOf(500, 1), lineOf(50, 2)},
         300,
         {{0, 0}, {1, 1}, {2, 2}}},
        {"one line", {lineOf(20, 0)}, 4800, {{0, 0}}},
        {"no lines", {}, 4800, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ranges(makeChunks(c.lines, c.budget)), c.expected) << c.name;
    }

    const QList<SavedSession::Line> lines{lineOf(100, 0, u'a'), lineOf(100, 5, u'b'),
                                          lineOf(100, 9, u'c')};
    const QList<LineChunk> chunks = makeChunks(lines, 100);
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_EQ(chunks[0],
              (LineChunk{0, 1, lines[0].date, lines[1].date,
                         formatLine(lines[0]) + QLatin1Char('\n') + formatLine(lines[1])}));
    EXPECT_EQ(chunks[1], (LineChunk{2, 2, lines[2].date, lines[2].date, formatLine(lines[2])}));
}

TEST(SummaryChunksTest, FallbackChapterUsesTheFirstLine) {
    SavedSession::Line line{
        .text = QString(60, u'字'), .date = start, .speaker = {.kind = Speaker::Kind::Self}};
    const LineChunk chunk{3, 4, start, start.addSecs(5),
                          formatLine(line) + QStringLiteral("\n[09:41:12] 第二行")};
    const SessionSummary::Chapter c = fallbackChapter(chunk);
    EXPECT_EQ(c.title, QStringLiteral("时间段记录"));
    EXPECT_EQ(c.summary, QStringLiteral("[我] ") + QString(44, u'字') + QStringLiteral("…"));
    EXPECT_TRUE(c.points.isEmpty());
    EXPECT_EQ(c.startLineIndex, 3);
    EXPECT_EQ(c.endLineIndex, 4);
    EXPECT_EQ(c.endDate, start.addSecs(5));

    const LineChunk shortChunk{0, 0, start, start, QStringLiteral("[09:41:07]  短句")};
    EXPECT_EQ(fallbackChapter(shortChunk).summary, QStringLiteral("短句"));
}

TEST(SummaryChunksTest, OverviewInputShrinksEachChapterToItsShare) {
    QList<SessionSummary::Chapter> few{chapter(QStringLiteral("开场"), QStringLiteral("介绍"), 0),
                                       chapter(QStringLiteral("架构"), QString(), 5)};
    few[0].points = {QStringLiteral("甲"), QStringLiteral("乙")};
    EXPECT_EQ(overviewInput(few, 2400),
              QStringLiteral("[09:41:07] 开场：介绍 要点：甲；乙\n[09:46:07] 架构："));

    QList<SessionSummary::Chapter> ten;
    for (int i = 0; i < 10; ++i) {
        ten.append(chapter(QStringLiteral("章节"), QString(300, u'述'), i));
    }
    const QString compact = overviewInput(ten, 2400);
    const QStringList lines = compact.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(TextGraphemes::count(lines[0]), 224 + 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[09:41:07] 章节：述")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("…")));
    EXPECT_EQ(TextGraphemes::count(compact), 10 * 225 + 9);

    QList<SessionSummary::Chapter> hundred;
    for (int i = 0; i < 100; ++i) {
        hundred.append(chapter(QStringLiteral("章节"), QString(100, u'述'), i));
    }
    // The allowance bottoms out at 60; the whole is then cut to the limit.
    const QString cutDown = overviewInput(hundred, 2400);
    EXPECT_EQ(TextGraphemes::count(cutDown.split(QLatin1Char('\n'))[0]), 61);
    EXPECT_EQ(TextGraphemes::count(cutDown), 2400);
}

TEST(SummaryGlossaryTest, ReplacementsAreKeptOnlyWhenPlausible) {
    const KnownTermIndex index = knownTermIndex(
        {{QStringLiteral(" LiteLLM "), QString(), QString()}, {QStringLiteral("litellm"), {}, {}}},
        {{QStringLiteral("Vera Rubin"), {}},
         {QStringLiteral("Kubernetes"), {QStringLiteral("k8")}}});
    EXPECT_EQ(index.value(QStringLiteral("litellm")), QStringLiteral("LiteLLM"));
    EXPECT_EQ(index.size(), 3);

    struct Case {
        const char* wrong;
        const char* right;
        const char* kept; // the kept right side, or nullptr when dropped
    };
    const Case cases[] = {
        {"the", "LiteLLM", nullptr}, // a stop word
        {"Li", "LiteLLM", nullptr},  // two ASCII letters
        {"a-b", "LiteLLM", nullptr}, // two alphanumerics
        {"L1t", "LiteLLM", "LiteLLM"},
        {"莱特", "LiteLLM", "LiteLLM"},                // two non-ASCII characters
        {"Light M", "LiteLLM（网关产品）", "LiteLLM"}, // the note is stripped
        {"light m", "LiteLLM", nullptr},               // a repeat in another case
        {" “Kuber Netties” ", "'kubernetes'", "Kubernetes"},
        {"Vera Rubnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "Vera Rubin", nullptr},  // 40 > 36
        {"Vera Rubnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "Vera Rubin", "Vera Rubin"}, // 36
        {"kubernetes", "LiteLLM", nullptr},                                   // itself a known term
        {"LITE LLM", "Unknown Thing", nullptr}, // right side not known
        {"Light\nM", "LiteLLM", nullptr},
        {"", "LiteLLM", nullptr},
    };
    QList<TermReplacement> pairs;
    QList<TermReplacement> expected;
    for (const Case& c : cases) {
        pairs.append({QString::fromUtf8(c.wrong), QString::fromUtf8(c.right)});
        if (c.kept != nullptr) {
            expected.append({QString::fromUtf8(c.wrong).trimmed().remove(u'“').remove(u'”'),
                             QString::fromUtf8(c.kept)});
        }
    }
    EXPECT_EQ(sanitizeReplacements(pairs, index), expected);
    EXPECT_TRUE(sanitizeReplacements(pairs, {}).isEmpty());

    EXPECT_EQ(stripTrailingNote(QStringLiteral("LiteLLM（网关）")), QStringLiteral("LiteLLM"));
    EXPECT_EQ(stripTrailingNote(QStringLiteral("Foo (bar)")), QStringLiteral("Foo"));
    EXPECT_EQ(stripTrailingNote(QStringLiteral("（网关）")), QStringLiteral("（网关）"));
    EXPECT_EQ(stripTrailingNote(QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST(SummaryGlossaryTest, HintsRankTheTermsTheTextMentions) {
    const QList<SavedSession::Term> cards{
        {QStringLiteral("RAG"), QStringLiteral("Retrieval-Augmented Generation"),
         QStringLiteral("检索增强")},
        {QStringLiteral("vLLM"), QStringLiteral("VLLM"),
         QStringLiteral("一个高吞吐量的大模型推理与服务引擎，支持分页注意力")},
        {QStringLiteral("Triton"), QString(), QString()},
        {QStringLiteral("rag"), QString(), QString()},
    };
    const QList<UserTerms::Entry> entries{
        {QStringLiteral("LiteLLM"), {QStringLiteral("Light M"), QStringLiteral("Lite LLM")}},
        {QStringLiteral("Kubernetes"), {}},
        {QStringLiteral("TRITON"), {}},
    };
    const QString text = QStringLiteral("我们用 light m 做网关，后面接 vllm 和检索 pipeline");
    EXPECT_EQ(glossaryHints(cards, entries, text, 10),
              (QStringList{
                  QStringLiteral("vLLM（一个高吞吐量的大模型推理与服务引擎，支持…）"),
                  QStringLiteral("LiteLLM（常见误识/同音：Light M / Lite LLM）"),
                  QStringLiteral("Kubernetes"),
                  QStringLiteral("RAG（Retrieval-Augmented Generation）"),
                  QStringLiteral("Triton"),
              }));
    EXPECT_EQ(glossaryHints(cards, entries, text, 2).size(), 2);
    EXPECT_TRUE(glossaryHints(cards, entries, text, 0).isEmpty());

    struct Case {
        const char* term;
        const char* companion;
        bool fallback;
        int score;
    };
    const QString lower = QStringLiteral("kubernetes 集群上的 embedding 服务");
    const Case cases[] = {
        {"Kubernetes", "", false, 4},
        {"Kubx Cluster", "", false, 2},     // "kub" occurs
        {"text-embedding-3", "", false, 3}, // the word "embedding" occurs
        {"RAG", "Retrieval Augmented", true, 1},
        {"RAG", "", false, 0},
        {"向量", "集群上的服务", false, 2}, // "集群上" occurs, "向量" is too short
        {"OK", "ab cd", false, 0},          // tokens shorter than 3 are skipped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relevanceScore(QString::fromUtf8(c.term), QString::fromUtf8(c.companion),
                                 c.fallback, lower),
                  c.score)
            << c.term;
    }
}
