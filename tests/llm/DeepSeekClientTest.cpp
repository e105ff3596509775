#include "FakeModelServer.h"
#include "LLMTestSupport.h"

#include "llm/DeepSeekClient.h"
#include "llm/LLMPrompts.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <chrono>
#include <functional>
#include <future>

using namespace std::chrono_literals;

namespace {

// A JSON answer that all three JSON operations can decode.
const QString universalAnswer = QStringLiteral(
    R"({"terms":[{"term":"RAG","expansion":"Retrieval-Augmented Generation","explanation":"检索增强生成"}],)"
    R"("sections":[],"title":"t","overview":"o","takeaways":[]})");

const QStringList userTerms{QStringLiteral("LiteLLM <= Light M")};
const QString scene = QStringLiteral("AI 网关");

class DeepSeekClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    DeepSeekClient client(const QString& host = QStringLiteral("127.0.0.1"), bool thinking = false,
                          const QString& key = QString::fromLatin1(testApiKey)) const {
        return DeepSeekClient(key,
                              QStringLiteral("  ") +
                                  server.url(QStringLiteral("/v1/"), host).toString() +
                                  QStringLiteral(" "),
                              QStringLiteral("deepseek-test"), thinking, QStringLiteral("low"));
    }

    FakeModelServer server;
};

struct Operation {
    const char* name;
    std::function<Outcome(const DeepSeekClient&)> run;
    QString systemPrompt;
    QString userMessage;
    int maxTokens;
    double temperature;
    bool json;
};

std::vector<Operation> operations() {
    const QStringList labels{QStringLiteral("LiteLLM"), QStringLiteral("vLLM")};
    return {
        {"extractTerms",
         [](const DeepSeekClient& c) {
             return outcomeOf(c.extractTerms(QStringLiteral("我们用 RAG"), userTerms, scene, {}));
         },
         LLMPrompts::termExtractionPrompt(userTerms, scene), QStringLiteral("我们用 RAG"), 500, 0.2,
         true},
        {"correctSentence",
         [](const DeepSeekClient& c) {
             return outcomeOf(c.correctSentence(QStringLiteral("句子"), userTerms,
                                                QStringLiteral("前文"), scene, {}));
         },
         LLMPrompts::correctionPrompt(userTerms, scene),
         LLMPrompts::correctionUserMessage(QStringLiteral("句子"), QStringLiteral("前文")), 200,
         0.1, false},
        {"summarizeChunk",
         [labels](const DeepSeekClient& c) {
             return outcomeOf(
                 c.summarizeChunk(QStringLiteral("[00:00:01] 文本"), labels, scene, {}));
         },
         LLMPrompts::chunkSummaryPrompt(labels, scene), QStringLiteral("[00:00:01] 文本"), 1400,
         0.2, true},
        {"summarizeOverview",
         [labels](const DeepSeekClient& c) {
             return outcomeOf(c.summarizeOverview(QStringLiteral("章节"), labels, scene, {}));
         },
         LLMPrompts::overviewSummaryPrompt(labels, scene), QStringLiteral("章节"), 900, 0.2, true},
    };
}

} // namespace

TEST_F(DeepSeekClientTest, RequestsCarryTheOperationsFieldsAndVendorFieldsOnlyForTheVendor) {
    server.replyWith({.body = FakeModelServer::completion(universalAnswer)});
    struct Endpoint {
        const char* name;
        QString host;
        bool thinking;
        bool vendor;
    };
    const Endpoint endpoints[] = {
        {"vendor, thinking on", QStringLiteral("api.deepseek.localhost"), true, true},
        {"vendor in other case, thinking off", QStringLiteral("API.DeepSeek.localhost"), false,
         true},
        {"another provider, thinking on", QStringLiteral("127.0.0.1"), true, false},
    };
    for (const Endpoint& endpoint : endpoints) {
        const DeepSeekClient c = client(endpoint.host, endpoint.thinking);
        ASSERT_EQ(c.isDeepSeekEndpoint(), endpoint.vendor) << endpoint.name;
        for (const Operation& op : operations()) {
            const size_t before = server.seen().size();
            ASSERT_EQ(op.run(c), Outcome::Ok) << endpoint.name << " " << op.name;
            ASSERT_EQ(server.seen().size(), before + 1);
            const FakeModelServer::Seen seen = server.seen().back();
            SCOPED_TRACE(std::string(endpoint.name) + " / " + op.name);

            EXPECT_EQ(seen.path, "/v1/chat/completions");
            EXPECT_EQ(seen.headers.find("Authorization")->second,
                      std::string("Bearer ") + testApiKey);
            EXPECT_EQ(seen.headers.find("Content-Type")->second, "application/json");

            const QJsonObject& body = seen.body;
            const QJsonValue absent(QJsonValue::Undefined);
            EXPECT_EQ(body.value(QStringLiteral("model")).toString(),
                      QStringLiteral("deepseek-test"));
            EXPECT_EQ(body.value(QStringLiteral("stream")), QJsonValue(false));
            EXPECT_DOUBLE_EQ(body.value(QStringLiteral("temperature")).toDouble(), op.temperature);
            const bool vendorThinking = endpoint.vendor && endpoint.thinking;
            EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(),
                      vendorThinking ? 4096 : op.maxTokens);
            const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
            ASSERT_EQ(messages.size(), 2);
            EXPECT_EQ(messages[0].toObject().value(QStringLiteral("role")).toString(),
                      QStringLiteral("system"));
            EXPECT_EQ(messages[0].toObject().value(QStringLiteral("content")).toString(),
                      op.systemPrompt);
            EXPECT_EQ(messages[1].toObject().value(QStringLiteral("role")).toString(),
                      QStringLiteral("user"));
            EXPECT_EQ(messages[1].toObject().value(QStringLiteral("content")).toString(),
                      op.userMessage);

            EXPECT_EQ(body.contains(QStringLiteral("thinking")), endpoint.vendor);
            if (endpoint.vendor) {
                EXPECT_EQ(
                    body.value(QStringLiteral("thinking")).toObject().value(QStringLiteral("type")),
                    QJsonValue(endpoint.thinking ? QStringLiteral("enabled")
                                                 : QStringLiteral("disabled")));
            }
            EXPECT_EQ(body.value(QStringLiteral("reasoning_effort")),
                      vendorThinking ? QJsonValue(QStringLiteral("low")) : absent);
            EXPECT_EQ(body.value(QStringLiteral("response_format")),
                      op.json ? QJsonValue(QJsonObject{
                                    {QStringLiteral("type"), QStringLiteral("json_object")}})
                              : absent);
        }
    }
}

TEST(DeepSeekClientSetup, NormalisesBaseURLAndModel) {
    struct Case {
        const char* base;
        const char* url;
        bool vendor;
    };
    const Case cases[] = {
        {"  http://127.0.0.1:9/v1/ \n", "http://127.0.0.1:9/v1", false},
        {"", DeepSeekClient::defaultBaseURL, true},
        {" // ", DeepSeekClient::defaultBaseURL, true},
        {"https://API.DeepSeek.com/", "https://API.DeepSeek.com", true},
        {"https://llm.example.org/api/v3", "https://llm.example.org/api/v3", false},
        // Not usable: refused, never replaced by the default.
        {"http://exa mple.com/v1", "", false},
        {"deepseek/v1", "", false},
        {"not a url", "", false},
        {"api.deepseek.com", "", false},
        {"ftp://api.deepseek.com/v1", "", false},
        {"https://", "", false},
    };
    for (const Case& c : cases) {
        const DeepSeekClient client(QStringLiteral("k"), QString::fromUtf8(c.base), {}, false, {});
        EXPECT_EQ(client.baseURL(), QUrl(QString::fromUtf8(c.url))) << c.base;
        EXPECT_EQ(client.isDeepSeekEndpoint(), c.vendor) << c.base;
        EXPECT_EQ(client.model(), QStringLiteral("deepseek-flash"));
    }
    EXPECT_EQ(DeepSeekClient(QStringLiteral("k"), {}, QStringLiteral(" \t"), false, {}).model(),
              QStringLiteral("deepseek-flash"));
    EXPECT_EQ(DeepSeekClient(QStringLiteral("k"), {}, QStringLiteral(" m1 "), false, {}).model(),
              QStringLiteral("m1"));
}

// A mistyped address with a key must not become the vendor's endpoint: the
// key would go to a host the user never named. A stand-in for the default
// host sees nothing, and the error names the address.
TEST_F(DeepSeekClientTest, AnUnusableAddressSendsNothingAnywhere) {
    server.replyWith({.body = FakeModelServer::completion(universalAnswer)});
    const QUrl standIn = server.url(QStringLiteral("/v1"));
    const auto make = [&](const QString& address) {
        return DeepSeekClient(QString::fromLatin1(testApiKey), address,
                              QStringLiteral("deepseek-test"), false, QStringLiteral("low"),
                              standIn);
    };
    for (const QString& address :
         {QStringLiteral("not a url"), QStringLiteral("api.example.org/v1"),
          QStringLiteral("file:///etc/passwd")}) {
        const DeepSeekClient c = make(address);
        EXPECT_FALSE(c.isAvailable({}));
        for (const Operation& op : operations()) {
            EXPECT_EQ(name(op.run(c)), name(Outcome::InvalidAddress)) << op.name;
        }
        const auto refused = c.correctSentence(QStringLiteral("x"), {}, std::nullopt, {}, {});
        EXPECT_EQ(refused.error().description(),
                  QStringLiteral("AI 接口地址无效（") + address +
                      QStringLiteral(
                          "），请填写 http:// 或 https:// 开头的完整地址，或留空使用默认服务"));
    }
    EXPECT_TRUE(server.seen().empty());

    // An empty address is the default's, and goes there.
    const DeepSeekClient empty = make(QStringLiteral(" / "));
    EXPECT_TRUE(empty.isAvailable({}));
    ASSERT_TRUE(empty.correctSentence(QStringLiteral("x"), {}, std::nullopt, {}, {}));
    EXPECT_EQ(server.seen().size(), 1u);
}

TEST_F(DeepSeekClientTest, ABlankKeySendsNothing) {
    server.replyWith({.body = FakeModelServer::completion(universalAnswer)});
    const DeepSeekClient c =
        client(QStringLiteral("api.deepseek.localhost"), true, QStringLiteral(" \t\n"));
    EXPECT_FALSE(c.isAvailable({}));
    for (const Operation& op : operations()) {
        EXPECT_EQ(name(op.run(c)), name(Outcome::NoKey)) << op.name;
    }
    EXPECT_TRUE(server.seen().empty());
    EXPECT_TRUE(client().isAvailable({}));
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(DeepSeekClientTest, KeyIsCleanedAndNeverFollowsARedirect) {
    server.replyWith({.body = FakeModelServer::completion(QStringLiteral("好"))});
    const QString dirty = QStringLiteral(" \t") + QString::fromLatin1(testApiKey) +
                          QStringLiteral("\r\nX-Injected: 1\u0001\u2028 \n");
    const DeepSeekClient c = client(QStringLiteral("127.0.0.1"), false, dirty);
    ASSERT_TRUE(c.correctSentence(QStringLiteral("x"), {}, std::nullopt, {}, {}));
    const auto headers = server.seen().back().headers;
    EXPECT_EQ(headers.find("Authorization")->second,
              std::string("Bearer ") + testApiKey + "X-Injected: 1");
    EXPECT_EQ(headers.count("X-Injected"), 0u);

    // A redirect to another host ends the request; the key is not sent on.
    for (int status : {301, 302, 307, 308}) {
        const size_t before = server.seen().size();
        server.queue({.status = status,
                      .location = server
                                      .url(QStringLiteral("/v1/chat/completions"),
                                           QStringLiteral("elsewhere.localhost"))
                                      .toString()
                                      .toStdString()});
        EXPECT_EQ(name(outcomeOf(c.correctSentence(QStringLiteral("x"), {}, std::nullopt, {}, {}))),
                  name(Outcome::BadResponse));
        EXPECT_EQ(server.seen().size(), before + 1) << status;
    }
}

TEST_F(DeepSeekClientTest, CancellingAHangingRequestReturnsPromptly) {
    server.replyWith({.hang = true});
    const DeepSeekClient c = client();
    std::stop_source stop;
    auto pending = std::async(std::launch::async, [&] {
        return c.summarizeChunk(QStringLiteral("x"), {}, {}, stop.get_token());
    });
    EXPECT_EQ(pending.wait_for(300ms), std::future_status::timeout);
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
    EXPECT_EQ(name(outcomeOf(pending.get())), name(Outcome::Cancelled));
}

TEST(DeepSeekClientTransport, RefusedPortIsTheTransportError) {
    const int port = LoopbackServer::unusedPort();
    ASSERT_NE(port, 0);
    const DeepSeekClient c(QString::fromLatin1(testApiKey),
                           QStringLiteral("http://127.0.0.1:%1/v1").arg(port), {}, false, {});
    const auto got = c.correctSentence(QStringLiteral("x"), {}, std::nullopt, {}, {});
    ASSERT_FALSE(got);
    ASSERT_NE(got.error().as<HttpClient::Error>(), nullptr);
    EXPECT_EQ(got.error().as<HttpClient::Error>()->kind, HttpClient::Error::Kind::CannotConnect);
}

// What failed goes to the system log, never the key nor an address that may
// carry credentials; a request the caller stopped is no failure.
TEST_F(DeepSeekClientTest, FailuresAreLoggedWithoutSecretsAndCancellationsAreNot) {
    LogCapture log("quillmere.llm");
    server.replyWith({.status = 500, .body = std::string("{\"echo\":\"") + testApiKey + "\"}"});
    EXPECT_FALSE(client().summarizeChunk(QStringLiteral("x"), {}, {}, {}));
    server.replyWith({.body = FakeModelServer::completion(QStringLiteral("no json here"))});
    EXPECT_FALSE(client().extractTerms(QStringLiteral("x"), {}, {}, {}));
    const DeepSeekClient refused(QString::fromLatin1(testApiKey),
                                 QStringLiteral("ftp://user:hunter2@example.org/v1"), {}, false,
                                 {});
    EXPECT_FALSE(refused.correctSentence(QStringLiteral("x"), {}, std::nullopt, {}, {}));

    server.replyWith({.hang = true});
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(client().summarizeOverview(QStringLiteral("x"), {}, {}, stop.get_token()));

    const QStringList lines = log.messages();
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("chunk summary failed: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("term extraction failed: ")))
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("correction failed: unusable address"));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QString::fromLatin1(testApiKey)));
        EXPECT_FALSE(line.contains(QStringLiteral("hunter2")));
    }
}
