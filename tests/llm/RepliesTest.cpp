#include "llm/LLMReplies.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

QByteArray bytes(const char* text) {
    return QByteArray(text);
}

} // namespace

TEST(RepliesTest, TermRepliesDecodeStrictly) {
    struct Case {
        const char* json;
        bool ok;
    };
    const Case cases[] = {
        {R"({"terms":[{"term":"RAG","expansion":"Retrieval-Augmented Generation","explanation":"检索增强生成"}]})",
         true},
        {R"({"terms":[{"term":"Kubernetes","expansion":"","explanation":"容器编排","extra":1}],"note":"x"})",
         true},
        {R"({"terms":[]})", true},
        // One bad item fails the whole reply.
        {R"({"terms":[{"term":"A","expansion":"","explanation":"x"},{"term":"B","explanation":"y"}]})",
         false},
        {R"({"terms":[{"term":"A","expansion":null,"explanation":"x"}]})", false},
        {R"({"terms":[{"term":5,"expansion":"","explanation":"x"}]})", false},
        {R"({"terms":{"term":"A"}})", false},
        {R"({"items":[]})", false},
        {R"([{"term":"A","expansion":"","explanation":"x"}])", false},
        {"terms: none", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TermsPayload::fromJson(bytes(c.json)).has_value(), c.ok) << c.json;
    }
    const auto decoded = TermsPayload::fromJson(bytes(cases[1].json));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->terms, (QList<TermResult>{{QStringLiteral("Kubernetes"), QString(),
                                                  QStringLiteral("容器编排")}}));
}

TEST(RepliesTest, ChunkRepliesMayLackReplacementsButNotSections) {
    const auto onlySections = ChunkSummaryPayload::fromJson(bytes(R"({"sections":[]})"));
    ASSERT_TRUE(onlySections);
    EXPECT_TRUE(onlySections->sections.isEmpty());
    EXPECT_FALSE(onlySections->replacements.has_value());

    const auto nullList =
        ChunkSummaryPayload::fromJson(bytes(R"({"sections":[],"replacements":null})"));
    ASSERT_TRUE(nullList);
    EXPECT_FALSE(nullList->replacements.has_value());

    const auto full = ChunkSummaryPayload::fromJson(bytes(
        R"({"sections":[{"title":"T","summary":"S","points":["a","b"]}],"replacements":[{"wrong":"Light M","right":"LiteLLM"}]})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->sections,
              (QList<ChunkSectionDraft>{{QStringLiteral("T"),
                                         QStringLiteral("S"),
                                         {QStringLiteral("a"), QStringLiteral("b")}}}));
    ASSERT_TRUE(full->replacements);
    EXPECT_EQ(*full->replacements,
              (QList<TermReplacement>{{QStringLiteral("Light M"), QStringLiteral("LiteLLM")}}));
    // Written back and read again, it is the same value.
    const auto again = ChunkSummaryPayload::fromJson(QJsonDocument(full->toJson()).toJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *full);

    for (const char* bad : {
             R"({"replacements":[]})",
             R"({"sections":[{"title":"T","summary":"S","points":["a",1]}]})",
             R"({"sections":[{"title":"T","points":[]}]})",
             R"({"sections":[],"replacements":[{"wrong":"x"}]})",
             R"({"sections":[],"replacements":"none"})",
         }) {
        EXPECT_FALSE(ChunkSummaryPayload::fromJson(bytes(bad))) << bad;
    }
}

TEST(RepliesTest, OverviewRepliesNeedAllThreeFields) {
    const auto ok = OverviewSummaryPayload::fromJson(
        bytes(R"({"title":"标题","overview":"概要","takeaways":["一","二"],"extra":true})"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (OverviewSummaryPayload{QStringLiteral("标题"),
                                           QStringLiteral("概要"),
                                           {QStringLiteral("一"), QStringLiteral("二")}}));
    for (const char* bad :
         {R"({"title":"t","overview":"o"})", R"({"title":1,"overview":"o","takeaways":[]})",
          R"({"title":"t","overview":"o","takeaways":"a"})"}) {
        EXPECT_FALSE(OverviewSummaryPayload::fromJson(bytes(bad))) << bad;
    }
}
