#include "FakeModelServer.h"
#include "LLMTestSupport.h"

#include "llm/LLMPrompts.h"
#include "llm/OllamaClient.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFuture>
#include <QJsonArray>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;
using Reply = FakeModelServer::Reply;

namespace {

const QStringList userTerms{QStringLiteral("LiteLLM <= Light M")};
const QString scene = QStringLiteral("AI 网关");

QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

class OllamaClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    OllamaClient client(const QString& model = QStringLiteral("qwen-test")) const {
        return OllamaClient(model, server.url());
    }
    FakeModelServer server;
};

} // namespace

TEST_F(OllamaClientTest, ChatRequestsCarryTheOperationsFields) {
    const QJsonObject termsSchema = parse(R"({"type":"object","required":["terms"],
        "properties":{"terms":{"type":"array","items":{"type":"object",
            "required":["term","expansion","explanation"],
            "properties":{"term":{"type":"string"},"expansion":{"type":"string"},
                          "explanation":{"type":"string"}}}}}})");
    const QJsonObject chunkSchema =
        parse(R"({"type":"object","required":["sections","replacements"],
        "properties":{
          "sections":{"type":"array","items":{"type":"object","required":["title","summary","points"],
            "properties":{"title":{"type":"string"},"summary":{"type":"string"},
                          "points":{"type":"array","items":{"type":"string"}}}}},
          "replacements":{"type":"array","items":{"type":"object","required":["wrong","right"],
            "properties":{"wrong":{"type":"string"},"right":{"type":"string"}}}}}})");
    const QJsonObject overviewSchema =
        parse(R"({"type":"object","required":["title","overview","takeaways"],
        "properties":{"title":{"type":"string"},"overview":{"type":"string"},
                      "takeaways":{"type":"array","items":{"type":"string"}}}})");
    ASSERT_FALSE(termsSchema.isEmpty());
    ASSERT_FALSE(chunkSchema.isEmpty());
    ASSERT_FALSE(overviewSchema.isEmpty());

    server.replyWith(
        {.body = FakeModelServer::ollamaChat(QStringLiteral(
             R"({"terms":[],"sections":[],"title":"t","overview":"o","takeaways":[]})"))});
    const QStringList labels{QStringLiteral("vLLM")};
    struct Operation {
        const char* name;
        std::function<Outcome(const OllamaClient&)> run;
        QString systemPrompt;
        QString userMessage;
        int numPredict;
        double temperature;
        QJsonValue format;
    };
    const Operation ops[] = {
        {"extractTerms",
         [](const OllamaClient& c) {
             return outcomeOf(c.extractTerms(QStringLiteral("文本"), userTerms, scene, {}));
         },
         LLMPrompts::termExtractionPrompt(userTerms, scene), QStringLiteral("文本"), 500, 0.2,
         termsSchema},
        {"correctSentence",
         [](const OllamaClient& c) {
             return outcomeOf(
                 c.correctSentence(QStringLiteral("句子"), userTerms, std::nullopt, scene, {}));
         },
         LLMPrompts::correctionPrompt(userTerms, scene), QStringLiteral("句子"), 200, 0.1,
         QJsonValue(QJsonValue::Undefined)},
        {"summarizeChunk",
         [&](const OllamaClient& c) {
             return outcomeOf(c.summarizeChunk(QStringLiteral("块"), labels, scene, {}));
         },
         LLMPrompts::chunkSummaryPrompt(labels, scene), QStringLiteral("块"), 900, 0.2,
         chunkSchema},
        {"summarizeOverview",
         [&](const OllamaClient& c) {
             return outcomeOf(c.summarizeOverview(QStringLiteral("章"), labels, scene, {}));
         },
         LLMPrompts::overviewSummaryPrompt(labels, scene), QStringLiteral("章"), 700, 0.2,
         overviewSchema},
    };
    for (const auto& [model, sent] :
         {std::pair{QStringLiteral(" qwen-test\n"), QStringLiteral("qwen-test")},
          std::pair{QStringLiteral("   "), QStringLiteral("qwen3.5:4b")}}) {
        const OllamaClient c = client(model);
        for (const Operation& op : ops) {
            SCOPED_TRACE(op.name);
            ASSERT_EQ(name(op.run(c)), name(Outcome::Ok));
            const FakeModelServer::Seen seen = server.seen().back();
            EXPECT_EQ(seen.path, "/api/chat");
            EXPECT_EQ(seen.headers.find("Content-Type")->second, "application/json");
            EXPECT_EQ(seen.headers.count("Authorization"), 0u);
            const QJsonObject& body = seen.body;
            EXPECT_EQ(body.value(QStringLiteral("model")).toString(), sent);
            EXPECT_EQ(body.value(QStringLiteral("stream")), QJsonValue(false));
            EXPECT_EQ(body.value(QStringLiteral("keep_alive")), QJsonValue(QStringLiteral("10m")));
            const QJsonObject options = body.value(QStringLiteral("options")).toObject();
            EXPECT_DOUBLE_EQ(options.value(QStringLiteral("temperature")).toDouble(),
                             op.temperature);
            EXPECT_EQ(options.value(QStringLiteral("num_ctx")).toInt(), 4096);
            EXPECT_EQ(options.value(QStringLiteral("num_predict")).toInt(), op.numPredict);
            const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
            ASSERT_EQ(messages.size(), 2);
            EXPECT_EQ(messages[0].toObject(),
                      (QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                   {QStringLiteral("content"), op.systemPrompt}}));
            EXPECT_EQ(messages[1].toObject(),
                      (QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                   {QStringLiteral("content"), op.userMessage}}));
            EXPECT_EQ(body.value(QStringLiteral("format")), op.format);
        }
    }
}

TEST_F(OllamaClientTest, RepliesAndFailures) {
    struct Case {
        const char* name;
        Reply reply;
        bool correction;
        Outcome expected;
    };
    const QString terms =
        QStringLiteral(R"({"terms":[{"term":"vLLM","expansion":"","explanation":"推理引擎"}]})");
    const Case cases[] = {
        {"bare object", {.body = FakeModelServer::ollamaChat(terms)}, false, Outcome::Ok},
        // The schema forces a bare object, so nothing is cut out of a fence.
        {"fenced content",
         {.body = FakeModelServer::ollamaChat(QStringLiteral("```json\n") + terms +
                                              QStringLiteral("\n```"))},
         false,
         Outcome::NotJSON},
        {"item without explanation",
         {.body = FakeModelServer::ollamaChat(
              QStringLiteral(R"({"terms":[{"term":"a","expansion":""}]})"))},
         false,
         Outcome::Decode},
        {"no message", {.body = R"({"model":"m","done":true})"}, true, Outcome::BadResponse},
        {"content null",
         {.body = FakeModelServer::ollamaChat(QJsonValue::Null)},
         true,
         Outcome::BadResponse},
        {"body not JSON",
         {.body = "<html>proxy</html>", .contentType = "text/html"},
         true,
         Outcome::NotJSON},
        {"404 model not found",
         {.status = 404, .body = R"({"error":"model not found"})"},
         true,
         Outcome::BadResponse},
        {"500",
         {.status = 500, .body = FakeModelServer::ollamaChat(QStringLiteral("x"))},
         true,
         Outcome::BadResponse},
        {"empty correction",
         {.body = FakeModelServer::ollamaChat(QStringLiteral(" \n "))},
         true,
         Outcome::BadResponse},
    };
    const OllamaClient c = client();
    for (const Case& k : cases) {
        server.queue(k.reply);
        const Outcome got =
            k.correction
                ? outcomeOf(c.correctSentence(QStringLiteral("s"), {}, std::nullopt, {}, {}))
                : outcomeOf(c.extractTerms(QStringLiteral("t"), {}, {}, {}));
        EXPECT_EQ(name(got), name(k.expected)) << k.name;
    }
    server.queue({.body = FakeModelServer::ollamaChat(QStringLiteral("\n改好的句子 "))});
    EXPECT_EQ(c.correctSentence(QStringLiteral("s"), {}, std::nullopt, {}, {}),
              QStringLiteral("改好的句子"));

    const QString empty = QStringLiteral(R"({"note":")") + QString(200, QLatin1Char('.')) +
                          QStringLiteral(R"(","terms":[]})");
    server.queue({.body = FakeModelServer::ollamaChat(empty)});
    const qsizetype logged = sessionLogText().size();
    const auto none = c.extractTerms(QStringLiteral("t"), {}, {}, {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    const QString log = sessionLogText().mid(logged);
    EXPECT_EQ(log.count(QStringLiteral(" +0000 llm empty, raw: ")), 1);
    EXPECT_TRUE(log.endsWith(QStringLiteral(" +0000 llm empty, raw: ") + empty.left(150) +
                             QLatin1Char('\n')));
}

TEST(OllamaModels, InstalledModelCheck) {
    const QStringList installed{QStringLiteral(" Qwen3.5:4B "), QStringLiteral("llama3:latest"),
                                QStringLiteral("mistral:7b")};
    struct Case {
        const char* wanted;
        bool installed;
    };
    const Case cases[] = {
        {"qwen3.5:4b", true}, {"  QWEN3.5:4b\n", true}, {"llama3", true},
        {"mistral", false},   {"qwen3.5", false},       {"", false},
        {"  ", false},        {"llama3:8b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OllamaClient::isModelInstalled(QString::fromLatin1(c.wanted), installed),
                  c.installed)
            << c.wanted;
    }
    EXPECT_EQ(suggestedOllamaModels(),
              (QStringList{QStringLiteral("qwen3.5:4b"), QStringLiteral("qwen2.5:7b"),
                           QStringLiteral("qwen3:4b")}));
    EXPECT_EQ(defaultOllamaBaseURL(), QUrl(QStringLiteral("http://127.0.0.1:11434")));
}

TEST_F(OllamaClientTest, ModelListAndAvailability) {
    using List = OllamaClient::ModelList;
    server.replyWith(
        {.body =
             R"({"models":[{"name":"qwen-test:latest","size":1},{"name":7},{"model":"x"},{"name":"other:1b"}]})"});
    EXPECT_EQ(OllamaClient::listModels(server.url(), {}),
              (List{true, {QStringLiteral("qwen-test:latest"), QStringLiteral("other:1b")}}));
    EXPECT_EQ(server.seen().back().path, "/api/tags");
    EXPECT_TRUE(client(QStringLiteral("qwen-test")).isAvailable({}));
    EXPECT_FALSE(client(QStringLiteral("qwen-missing")).isAvailable({}));

    for (const Reply& unreadable : {Reply{.body = "garbage"}, Reply{.body = R"({"models":"none"})"},
                                    Reply{.body = R"([1,2])"}}) {
        server.queue(unreadable);
        EXPECT_EQ(OllamaClient::listModels(server.url(), {}), (List{true, {}})) << unreadable.body;
    }
    server.queue({.status = 500, .body = R"({"models":[{"name":"qwen-test"}]})"});
    EXPECT_EQ(OllamaClient::listModels(server.url(), {}), List{});
    server.queue({.status = 500});
    EXPECT_FALSE(client().isAvailable({}));
}

TEST_F(OllamaClientTest, DeadOrSilentServerIsUnavailable) {
    const int port = LoopbackServer::unusedPort();
    ASSERT_NE(port, 0);
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_EQ(OllamaClient::listModels(refused, {}), OllamaClient::ModelList{});
    EXPECT_FALSE(OllamaClient(QStringLiteral("m"), refused).isAvailable({}));
    EXPECT_EQ(name(outcomeOf(OllamaClient(QStringLiteral("m"), refused)
                                 .correctSentence(QStringLiteral("s"), {}, std::nullopt, {}, {}))),
              name(Outcome::Transport));

    // A server that accepts and never answers: the list gives up after 3 s.
    server.replyWith({.hang = true});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OllamaClient::listModels(server.url(), {}), OllamaClient::ModelList{});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 2500ms);
    EXPECT_LT(took, 15s);
}
