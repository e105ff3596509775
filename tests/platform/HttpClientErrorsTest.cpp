// What the user reads when an exchange fails, through the real client against
// loopback servers that misbehave the way real ones do: a Chinese sentence
// for each kind of failure, libcurl's detail in parentheses once, and the
// meaning of an error status.
#include "platform/HttpClient.h"
#include "support/HostileReplies.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using HttpClient::Error;

namespace {

class HttpClientErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 300 && !released; ++i) {
                std::this_thread::sleep_for(20ms);
            }
            res.set_content("late", "text/plain");
        });
        loop.server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            HostileReplies::endless(res, std::string(64 * 1024, 'x'));
        });
        loop.server.Get(R"(/status/(\d+))",
                        [](const httplib::Request& req, httplib::Response& res) {
                            res.status = std::stoi(req.matches[1]);
                            res.set_content(R"({"error":"no"})", "application/json");
                        });
        ASSERT_TRUE(loop.start());
    }
    void TearDown() override {
        released = true;
        loop.stop();
    }

    LoopbackServer loop;
    std::atomic<bool> released{false};
};

// The sentence before the detail: Chinese, with no English message in it
// (protocol names such as TLS, HTTP, http:// stay as they are written).
QString sentencePart(const QString& description, const QString& detail) {
    const QString tail = QStringLiteral("（") + detail + QStringLiteral("）");
    QString sentence = description.endsWith(tail) ? description.chopped(tail.size()) : description;
    return sentence.remove(QRegularExpression(QStringLiteral("\\bhttps?\\b")));
}

} // namespace

TEST_F(HttpClientErrorsTest, EachTransportFailureReadsAsOneChineseSentenceWithItsDetailOnce) {
    LoopbackServer garbage;
    ASSERT_TRUE(garbage.startRaw([](const QByteArray&) {
        return LoopbackServer::RawReply{"SSH-2.0-OpenSSH_9.2\r\nnot http at all\r\n"};
    }));
    LoopbackServer silentClose;
    ASSERT_TRUE(silentClose.startRaw([](const QByteArray&) { return LoopbackServer::RawReply{}; }));
    const int deadPort = LoopbackServer::unusedPort();
    ASSERT_NE(deadPort, 0);

    struct Case {
        const char* name;
        HttpClient::Request request;
        Error::Kind kind;
        QString sentence; // the description without its detail
        QString reason;   // the short form without its detail
    };
    const auto url = [](const QString& text) { return QUrl(text); };
    // clang-format off
    const Case cases[] = {
        {"refused", {.url = url(QStringLiteral("http://127.0.0.1:%1/v1").arg(deadPort))},
         Error::Kind::CannotConnect,
         QStringLiteral("服务器拒绝连接，请确认服务已启动、地址和端口无误"), QStringLiteral("服务器拒绝连接")},
        {"hangs past the time-out", {.url = loop.url(QStringLiteral("/hang")), .totalTimeout = 400ms},
         Error::Kind::TimedOut,
         QStringLiteral("连接超时，服务器长时间没有响应，请稍后再试或检查网络"), QStringLiteral("连接超时")},
        {"answers garbage", {.url = garbage.url(QStringLiteral("/")), .totalTimeout = 10s},
         Error::Kind::BadReply,
         QStringLiteral("服务器的回复不是有效的 HTTP 响应，请确认地址指向的是正确的服务"),
         QStringLiteral("服务器的回复不是有效的 HTTP 响应")},
        {"hangs up without a word", {.url = silentClose.url(QStringLiteral("/")), .totalTimeout = 10s},
         Error::Kind::Transport, QStringLiteral("连接意外中断，请稍后再试"), QStringLiteral("连接意外中断")},
        {"too large", {.url = loop.url(QStringLiteral("/endless")), .totalTimeout = 30s, .maxBodyBytes = 1024 * 1024},
         Error::Kind::TooLarge, QStringLiteral("服务器返回的数据过大"), QStringLiteral("服务器返回的数据过大")},
        // A plain http server asked for https answers no handshake.
        {"https to a plain port",
         {.url = url(QStringLiteral("https://127.0.0.1:%1/v1").arg(loop.port())), .totalTimeout = 10s},
         Error::Kind::TLS,
         QStringLiteral("TLS 安全连接失败，请确认地址应为 http 还是 https、服务器证书是否有效"),
         QStringLiteral("TLS 安全连接失败")},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = HttpClient::perform(c.request);
        ASSERT_FALSE(got);
        const Error& error = got.error();
        EXPECT_EQ(error.kind, c.kind) << error.detail.toStdString();
        const QString description = error.description();
        ASSERT_FALSE(error.detail.isEmpty());
        EXPECT_EQ(description,
                  c.sentence + QStringLiteral("（") + error.detail + QStringLiteral("）"));
        EXPECT_EQ(error.reason(), c.reason + QStringLiteral("：") + error.detail);
        // Kept apart: libcurl's text alone, the reason without it; a limit
        // passed is the user's words and stays with the reason.
        if (c.kind == Error::Kind::TooLarge) {
            EXPECT_EQ(error.summary(), error.reason());
            EXPECT_EQ(error.technicalDetail(), QString());
        } else {
            EXPECT_EQ(error.summary(), c.reason);
            EXPECT_EQ(error.technicalDetail(), error.detail);
        }
        // Never doubled, and no English message outside the parentheses.
        EXPECT_EQ(description.count(error.detail), 1);
        EXPECT_FALSE(sentencePart(description, error.detail)
                         .contains(QRegularExpression(QStringLiteral("[a-z]{4,}"))))
            << description.toStdString();
    }
}

TEST_F(HttpClientErrorsTest, AHostThatCannotResolveSaysSo) {
    // The reserved ".invalid" domain never resolves (RFC 2606); the resolver
    // answers that at once, so no network is needed, only a resolver.
    const auto got = HttpClient::perform(
        {.url = QUrl(QStringLiteral("https://quillmere-test.invalid/api")), .connectTimeout = 15s});
    ASSERT_FALSE(got);
    if (got.error().kind == Error::Kind::TimedOut) {
        GTEST_SKIP() << "the resolver did not answer: " << got.error().detail.toStdString();
    }
    EXPECT_EQ(got.error().kind, Error::Kind::NameNotResolved);
    EXPECT_EQ(got.error().description(),
              QStringLiteral("无法解析服务器域名，请检查地址是否拼写正确、网络是否可用（") +
                  got.error().detail + QStringLiteral("）"));
    EXPECT_TRUE(got.error().detail.contains(QStringLiteral("quillmere-test.invalid")));
}

TEST_F(HttpClientErrorsTest, StatusesWithoutAMessageOfTheirOwnAreExplained) {
    const struct {
        int status;
        const char* text;
    } cases[] = {
        {401, "HTTP 401：鉴权失败，请检查 API Key"},
        {403, "HTTP 403：没有访问权限，请检查 API Key 的权限或账户状态"},
        {404, "HTTP 404：地址或模型不存在，请检查接口地址与模型名称"},
        {429, "HTTP 429：请求过于频繁或额度已用完，请稍后再试"},
        {418, "HTTP 418：请求被服务器拒绝"},
        {500, "HTTP 500：服务器内部出错，请稍后再试"},
        {503, "HTTP 503：服务器内部出错，请稍后再试"},
    };
    for (const auto& c : cases) {
        const auto got =
            HttpClient::perform({.url = loop.url(QStringLiteral("/status/%1").arg(c.status))});
        ASSERT_TRUE(got) << got.error().description().toStdString();
        EXPECT_EQ(HttpClient::statusText(got->status), QString::fromUtf8(c.text)) << c.status;
    }
    EXPECT_EQ(HttpClient::statusText(302), QStringLiteral("HTTP 302：服务器返回了意外的状态"));
}

TEST(HttpClientErrorTexts, KindsWithoutDetailSayOnlyTheirSentence) {
    EXPECT_EQ((Error{Error::Kind::Cancelled, QStringLiteral("x")}).description(),
              QStringLiteral("已取消"));
    EXPECT_EQ((Error{Error::Kind::UnsupportedURL, QStringLiteral("ftp")}).description(),
              QStringLiteral("地址无效，只支持 http:// 或 https:// 开头的地址"));
    // A detail with a line break stays on one line.
    EXPECT_EQ(
        (Error{Error::Kind::TimedOut, QStringLiteral("after 8000 ms\nwith 0 bytes")}).reason(),
        QStringLiteral("连接超时：after 8000 ms with 0 bytes"));
}
