// Servers that never stop talking: every language-model request ends with a
// size error instead of collecting the reply until memory runs out.
#include "LLMTestSupport.h"

#include "llm/DeepSeekClient.h"
#include "llm/OllamaClient.h"
#include "support/HostileReplies.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString sentence = QStringLiteral("we use light m");

bool isTooLarge(const LLMError& error) {
    const auto* transport = error.as<HttpClient::Error>();
    return transport != nullptr && transport->kind == HttpClient::Error::Kind::TooLarge;
}

class ReplyLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto endless = [](const httplib::Request&, httplib::Response& res) {
            // A JSON reply that opens and never closes.
            HostileReplies::endless(res, "{\"choices\":[" + std::string(65536, ' '),
                                    "application/json");
        };
        loop.server.Post("/v1/chat/completions", endless);
        loop.server.Post("/api/chat", endless);
        loop.server.Get("/api/tags", endless);
        loop.server.Post("/api/pull", [](const httplib::Request&, httplib::Response& res) {
            // One good progress line, then one that never ends.
            res.set_chunked_content_provider(
                "application/x-ndjson",
                [sentFirst = false](size_t, httplib::DataSink& sink) mutable {
                    if (!sentFirst) {
                        sentFirst = true;
                        const std::string first = "{\"status\":\"pulling manifest\"}\n";
                        return sink.write(first.data(), first.size());
                    }
                    const std::string more(65536, 'x');
                    return sink.write(more.data(), more.size());
                });
        });
        ASSERT_TRUE(loop.start());
    }

    LoopbackServer loop;
};

} // namespace

TEST_F(ReplyLimitsTest, AnEndlessChatReplyFailsWithASizeError) {
    const DeepSeekClient cloud(QString::fromLatin1(testApiKey),
                               loop.url(QStringLiteral("/v1")).toString(),
                               QStringLiteral("deepseek-test"), false, {});
    const auto cloudReply = cloud.correctSentence(sentence, {}, std::nullopt, {}, {});
    ASSERT_FALSE(cloudReply);
    EXPECT_TRUE(isTooLarge(cloudReply.error())) << cloudReply.error().description().toStdString();
    EXPECT_EQ(cloudReply.error().description(),
              QStringLiteral("服务器返回的数据过大（超过 4 MB）"));

    const OllamaClient local(QStringLiteral("m"), loop.url());
    const auto localReply = local.correctSentence(sentence, {}, std::nullopt, {}, {});
    ASSERT_FALSE(localReply);
    EXPECT_TRUE(isTooLarge(localReply.error())) << localReply.error().description().toStdString();

    // The model list never fails; an endless one counts as no answer.
    EXPECT_EQ(OllamaClient::listModels(loop.url(), {}), OllamaClient::ModelList{});
}

TEST_F(ReplyLimitsTest, APullLineWithoutLineFeedEndsThePull) {
    QObject receiver;
    const auto result = OllamaClient::pullModel(QStringLiteral("m"), loop.url(), &receiver, {}, {});
    ASSERT_FALSE(result);
    EXPECT_TRUE(isTooLarge(result.error())) << result.error().description().toStdString();
    EXPECT_EQ(result.error().description(),
              QStringLiteral("服务器返回的数据过大（单行超过 64 KB）"));
}
