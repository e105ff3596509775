// Requests and what comes back: methods, headers, statuses, refused
// addresses, time-outs, cancellation and redirects.
#include "platform/HttpClient.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using HttpClient::Error;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello", "text/plain");
        });
        loop.server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            lastHeaders = req.headers;
            res.status = 201;
            res.set_content(req.body, "application/json");
        });
        loop.server.Get("/teapot", [](const httplib::Request&, httplib::Response& res) {
            res.status = 418;
            res.set_content("<html>short and stout</html>", "text/html");
        });
        loop.server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            // Keeps the connection open and silent until the test ends.
            for (int i = 0; i < 300 && !released; ++i) {
                std::this_thread::sleep_for(20ms);
            }
            res.set_content("late", "text/plain");
        });
        loop.server.Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(loop.url(QStringLiteral("/whoami"), QStringLiteral("localhost"))
                                 .toString()
                                 .toStdString());
        });
        loop.server.Get("/whoami", [this](const httplib::Request& req, httplib::Response& res) {
            lastHeaders = req.headers;
            res.set_content(req.get_header_value("Host"), "text/plain");
        });
        ASSERT_TRUE(loop.start());
    }
    void TearDown() override {
        released = true;
        loop.stop();
    }

    LoopbackServer loop;
    httplib::Headers lastHeaders;
    std::atomic<bool> released{false};
};

} // namespace

TEST_F(HttpClientTest, GetsAndPostsWithHeaders) {
    auto got = HttpClient::perform({.url = loop.url(QStringLiteral("/hello"))});
    ASSERT_TRUE(got) << got.error().description().toStdString();
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "hello");

    auto posted = HttpClient::perform(
        {.method = "POST",
         .url = loop.url(QStringLiteral("/echo")),
         .headers = {{"X-Test", "a\r\nInjected: yes"}, {"Content-Type", "application/json"}},
         .body = "{\"x\":1}"});
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 201);
    EXPECT_EQ(posted->body, "{\"x\":1}");
    EXPECT_EQ(posted->contentType, "application/json");
    // A line break in a header value cannot smuggle in a header of its own.
    EXPECT_EQ(lastHeaders.count("Injected"), 0u);
    EXPECT_EQ(lastHeaders.find("X-Test")->second, "aInjected: yes");
}

TEST_F(HttpClientTest, AnErrorStatusIsAResponseNotAFailure) {
    auto got = HttpClient::perform({.url = loop.url(QStringLiteral("/teapot"))});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, 418);
    EXPECT_FALSE(got->isSuccess());
    EXPECT_EQ(got->body, "<html>short and stout</html>");
}

TEST_F(HttpClientTest, RefusesSchemesOtherThanHttpAndHttps) {
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://h/", "/relative", "http://"}) {
        auto got = HttpClient::perform({.url = QUrl(QString::fromLatin1(url))});
        ASSERT_FALSE(got) << url;
        EXPECT_EQ(got.error().kind, Error::Kind::UnsupportedURL) << url;
    }
}

TEST(HttpClientGarbage, AReplyThatIsNotHttpIsABadReply) {
    // The scheme was checked before sending; what libcurl then calls an
    // unsupported protocol is the server's garbage, not the caller's address.
    LoopbackServer peer;
    ASSERT_TRUE(peer.startRaw([](const QByteArray&) {
        return LoopbackServer::RawReply{"SSH-2.0-OpenSSH_9.2\r\nnot http at all\r\n"};
    }));
    auto got = HttpClient::perform({.url = peer.url(QStringLiteral("/")), .totalTimeout = 10s});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Error::Kind::BadReply) << got.error().detail.toStdString();
}

TEST_F(HttpClientTest, RefusedPortIsCannotConnect) {
    const int port = LoopbackServer::unusedPort();
    ASSERT_NE(port, 0);
    auto got = HttpClient::perform({.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Error::Kind::CannotConnect);
}

TEST_F(HttpClientTest, ASilentServerTimesOutAndCancellationEndsTheWait) {
    auto timedOut =
        HttpClient::perform({.url = loop.url(QStringLiteral("/hang")), .totalTimeout = 500ms});
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(timedOut.error().kind, Error::Kind::TimedOut);

    auto idle = HttpClient::perform({.url = loop.url(QStringLiteral("/hang")), .idleTimeout = 1s});
    ASSERT_FALSE(idle);
    EXPECT_EQ(idle.error().kind, Error::Kind::TimedOut);

    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const auto begin = std::chrono::steady_clock::now();
    auto cancelled =
        HttpClient::perform({.url = loop.url(QStringLiteral("/hang"))}, stop.get_token());
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, Error::Kind::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
}

TEST_F(HttpClientTest, RedirectsAreOnlyFollowedWhenAskedAndNeverCarryTheKeyAway) {
    auto notFollowed = HttpClient::perform({.url = loop.url(QStringLiteral("/redirect"))});
    ASSERT_TRUE(notFollowed);
    EXPECT_EQ(notFollowed->status, 302);

    auto followed = HttpClient::perform({.url = loop.url(QStringLiteral("/redirect")),
                                         .headers = {{"Authorization", "Bearer secret"}},
                                         .followRedirects = true});
    ASSERT_TRUE(followed) << followed.error().description().toStdString();
    EXPECT_EQ(followed->status, 200);
    EXPECT_TRUE(followed->body.startsWith("localhost:"));
    EXPECT_EQ(lastHeaders.count("Authorization"), 0u);
}
