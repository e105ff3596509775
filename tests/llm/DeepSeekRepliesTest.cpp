#include "FakeModelServer.h"
#include "LLMTestSupport.h"

#include "data/TextGraphemes.h"
#include "llm/DeepSeekClient.h"

#include <gtest/gtest.h>

using Reply = FakeModelServer::Reply;

namespace {

class DeepSeekRepliesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    DeepSeekClient client() const {
        return DeepSeekClient(QString::fromLatin1(testApiKey),
                              server.url(QStringLiteral("/v1")).toString(), {}, false, {});
    }

    FakeModelServer server;
};

} // namespace

TEST_F(DeepSeekRepliesTest, RepliesAndFailures) {
    const QString terms =
        QStringLiteral(R"({"terms":[{"term":"vLLM","expansion":"","explanation":"推理引擎"}]})");
    struct Case {
        const char* name;
        Reply reply;
        bool correction; // else term extraction
        Outcome expected;
    };
    const Case cases[] = {
        {"bare object", {.body = FakeModelServer::completion(terms)}, false, Outcome::Ok},
        {"fenced",
         {.body = FakeModelServer::completion(QStringLiteral("```json\n") + terms +
                                              QStringLiteral("\n```"))},
         false,
         Outcome::Ok},
        {"wrapped in prose",
         {.body = FakeModelServer::completion(QStringLiteral("好的：\n") + terms +
                                              QStringLiteral("\n以上。"))},
         false,
         Outcome::Ok},
        {"object with prose after it",
         {.body = FakeModelServer::completion(terms + QStringLiteral(" 以上}完毕"))},
         false,
         Outcome::NotJSON},
        {"item without expansion",
         {.body = FakeModelServer::completion(
              QStringLiteral(R"({"terms":[{"term":"x","explanation":"y"}]})"))},
         false,
         Outcome::Decode},
        {"content null",
         {.body = FakeModelServer::completion(QJsonValue::Null)},
         true,
         Outcome::BadResponse},
        {"no choices",
         {.body = R"({"id":"x","object":"chat.completion"})"},
         true,
         Outcome::BadResponse},
        {"empty choices", {.body = R"({"choices":[]})"}, true, Outcome::BadResponse},
        {"top level list",
         {.body = R"([{"message":{"content":"x"}}])"},
         true,
         Outcome::BadResponse},
        {"HTML with 200",
         {.body = "<html><body>gateway</body></html>", .contentType = "text/html"},
         true,
         Outcome::NotJSON},
        {"401",
         {.status = 401, .body = R"({"error":{"message":"bad key"}})"},
         true,
         Outcome::BadResponse},
        {"429",
         {.status = 429, .body = FakeModelServer::completion(QStringLiteral("ok"))},
         true,
         Outcome::BadResponse},
        {"500",
         {.status = 500, .body = "oops", .contentType = "text/plain"},
         true,
         Outcome::BadResponse},
        {"201 is not 200",
         {.status = 201, .body = FakeModelServer::completion(QStringLiteral("ok"))},
         true,
         Outcome::BadResponse},
        {"correction of a line break only",
         {.body = FakeModelServer::completion(QStringLiteral("\n"))},
         true,
         Outcome::BadResponse},
    };
    const DeepSeekClient c = client();
    for (const Case& k : cases) {
        server.queue(k.reply);
        const Outcome got =
            k.correction
                ? outcomeOf(c.correctSentence(QStringLiteral("句子"), {}, std::nullopt, {}, {}))
                : outcomeOf(c.extractTerms(QStringLiteral("t"), {}, {}, {}));
        EXPECT_EQ(name(got), name(k.expected)) << k.name;
    }

    server.queue({.body = FakeModelServer::completion(QStringLiteral(" \n修正后的句子。\n"))});
    EXPECT_EQ(c.correctSentence(QStringLiteral("x"), {}, std::nullopt, {}, {}),
              QStringLiteral("修正后的句子。"));
    server.queue({.body = FakeModelServer::completion(QStringLiteral("```json\n") + terms +
                                                      QStringLiteral("\n```"))});
    const auto decoded = c.extractTerms(QStringLiteral("t"), {}, {}, {});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded,
              (QList<TermResult>{{QStringLiteral("vLLM"), QString(), QStringLiteral("推理引擎")}}));
}

TEST_F(DeepSeekRepliesTest, EmptyTermListIsLoggedWithTheRawReplyCut) {
    QString reply = QStringLiteral("  ");
    while (reply.size() < 300) {
        reply += QStringLiteral("说明👍🏽");
    }
    reply += QStringLiteral("{\"terms\":[]}\n");
    server.replyWith({.body = FakeModelServer::completion(reply)});
    const qsizetype before = sessionLogText().size();
    const auto got = client().extractTerms(QStringLiteral("t"), {}, {}, {});
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->isEmpty());

    // The reply as received, untrimmed, cut after 150 characters (an emoji
    // with its skin tone is one).
    const QString log = sessionLogText().mid(before);
    const QString tag = QStringLiteral("cloud llm empty, raw: ");
    ASSERT_EQ(log.count(tag), 1);
    const QString logged = log.mid(log.indexOf(tag) + tag.size()).chopped(1);
    EXPECT_EQ(logged, TextGraphemes::left(reply, 150));
    EXPECT_EQ(TextGraphemes::count(logged), 150);
}
