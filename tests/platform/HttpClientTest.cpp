#include "platform/HttpClient.h"
#include "support/HostileReplies.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using HttpClient::Error;
using HttpClient::Request;

namespace {

// `size` zero bytes in gzip form: a few hundred bytes per megabyte.
std::string gzipOfZeros(size_t size) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    size_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
            const size_t take = std::min(left, zeros.size());
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z.avail_in = uInt(take);
            left -= take;
            flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        }
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        deflate(&z, flush);
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (!(flush == Z_FINISH && z.avail_out != 0));
    deflateEnd(&z);
    return out;
}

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
        loop.server.Get("/lines", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/x-ndjson", [](size_t, httplib::DataSink& sink) {
                    for (const char* piece : {"{\"a\":1}\n{\"b\"", ":2}\n", "{\"c\":3}"}) {
                        sink.write(piece, std::strlen(piece));
                        std::this_thread::sleep_for(5ms);
                    }
                    sink.done();
                    return true;
                });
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

TEST(HttpClientGarbage, AReplyThatIsNotHttpIsATransportFailure) {
    // The scheme was checked before sending; what libcurl then calls an
    // unsupported protocol is the server's garbage, not the caller's address.
    LoopbackServer peer;
    ASSERT_TRUE(peer.startRaw([](const QByteArray&) {
        return LoopbackServer::RawReply{"SSH-2.0-OpenSSH_9.2\r\nnot http at all\r\n"};
    }));
    auto got = HttpClient::perform({.url = peer.url(QStringLiteral("/")), .totalTimeout = 10s});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Error::Kind::Transport) << got.error().detail.toStdString();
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

TEST_F(HttpClientTest, StreamsChunksToTheSinkWithTheStatus) {
    HttpClient::LineSplitter splitter;
    std::vector<QByteArray> lines;
    int seenStatus = 0;
    auto got = HttpClient::stream({.url = loop.url(QStringLiteral("/lines"))},
                                  [&](int status, QByteArrayView chunk) {
                                      seenStatus = status;
                                      auto got = splitter.feed(chunk);
                                      if (!got) {
                                          return false;
                                      }
                                      lines.insert(lines.end(), got->begin(), got->end());
                                      return true;
                                  });
    ASSERT_TRUE(got);
    for (auto& l : splitter.finish()) {
        lines.push_back(l);
    }
    EXPECT_EQ(seenStatus, 200);
    EXPECT_TRUE(got->body.isEmpty());
    EXPECT_EQ(lines, (std::vector<QByteArray>{"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"}));

    auto refused = HttpClient::stream({.url = loop.url(QStringLiteral("/lines"))},
                                      [](int, QByteArrayView) { return false; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Error::Kind::SinkRefused);
}

TEST_F(HttpClientTest, SinkKnowsTheAnnouncedLengthBeforeTheFirstChunk) {
    const std::string body(300000, 'z');
    loop.server.Get("/sized", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    std::int64_t announced = -1;
    std::int64_t announcedAtFirstChunk = -1;
    qsizetype received = 0;
    auto got = HttpClient::stream(
        {.url = loop.url(QStringLiteral("/sized"))},
        [&](int, QByteArrayView chunk) {
            if (received == 0) {
                announcedAtFirstChunk = announced;
            }
            received += chunk.size();
            return true;
        },
        {}, [&](std::int64_t, std::int64_t total) { announced = total; });
    ASSERT_TRUE(got);
    EXPECT_EQ(received, qsizetype(body.size()));
    EXPECT_EQ(announcedAtFirstChunk, std::int64_t(body.size()));
}

TEST(LineSplitter, CarriesPartialLinesAndStripsCarriageReturns) {
    struct Case {
        std::vector<QByteArray> chunks;
        std::vector<QByteArray> expected;
    };
    const std::vector<Case> cases = {
        {{"a\nb\n"}, {"a", "b"}},
        {{"a", "b\n", "c"}, {"ab", "c"}},
        {{"x\r\n", "\r\n", "y\r"}, {"x", "", "y"}},
        {{"", "\n\n"}, {"", ""}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        HttpClient::LineSplitter s;
        std::vector<QByteArray> got;
        for (const auto& chunk : c.chunks) {
            auto lines = s.feed(chunk);
            ASSERT_TRUE(lines);
            got.insert(got.end(), lines->begin(), lines->end());
        }
        for (auto& l : s.finish()) {
            got.push_back(l);
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(HttpClientTest, BodiesPastTheirLimitFailWhileArrivingCountedDecompressed) {
    constexpr std::int64_t mib = 1 << 20;
    const std::string fiveMiB(size_t(5 * mib), 'b');
    const std::string bomb = gzipOfZeros(size_t(64 * mib)); // about 64 KB on the wire
    const std::string smallGzip = gzipOfZeros(size_t(mib));
    ASSERT_LT(bomb.size(), 128u * 1024);
    loop.server.Get("/five", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(fiveMiB, "application/octet-stream");
    });
    loop.server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
        HostileReplies::endless(res, std::string(65536, 'e'));
    });
    // An octet-stream type keeps the server from compressing a second time.
    for (const auto& [path, body] : {std::pair{"/bomb", &bomb}, std::pair{"/gzip", &smallGzip}}) {
        loop.server.Get(path, [body](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(*body, "application/octet-stream");
        });
    }

    struct Case {
        const char* path;
        std::int64_t limit;
        std::optional<std::int64_t> bodySize; // none: TooLarge
    };
    const Case cases[] = {
        {"/five", 5 * mib, 5 * mib},
        {"/five", 5 * mib - 1, std::nullopt},
        {"/five", 0, 5 * mib}, // no limit
        {"/five", Request{}.maxBodyBytes, std::nullopt},
        {"/endless", mib, std::nullopt},
        {"/bomb", 4 * mib, std::nullopt},
        // Decoded bytes count: a few kilobytes on the wire are a megabyte.
        {"/gzip", mib, mib},
        {"/gzip", mib - 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
        const Request request{.url = loop.url(QString::fromLatin1(c.path)),
                              .totalTimeout = 60s,
                              .maxBodyBytes = c.limit};
        auto collected = HttpClient::perform(request);
        std::int64_t streamed = 0;
        auto sunk = HttpClient::stream(request, [&](int, QByteArrayView chunk) {
            streamed += chunk.size();
            return true;
        });
        if (c.bodySize) {
            ASSERT_TRUE(collected) << collected.error().description().toStdString();
            EXPECT_EQ(collected->body.size(), *c.bodySize);
            ASSERT_TRUE(sunk);
            EXPECT_EQ(streamed, *c.bodySize);
            continue;
        }
        ASSERT_FALSE(collected);
        EXPECT_EQ(collected.error().kind, Error::Kind::TooLarge);
        ASSERT_FALSE(sunk);
        EXPECT_EQ(sunk.error().kind, Error::Kind::TooLarge);
        EXPECT_LE(streamed, c.limit); // the sink never sees a byte past the limit
    }

    auto endless =
        HttpClient::perform({.url = loop.url(QStringLiteral("/endless")), .maxBodyBytes = 4 * mib});
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().description(), QStringLiteral("服务器返回的数据过大（超过 4 MB）"));
}

TEST(LineSplitter, ALineLongerThanTheLimitFailsAndEndsTheSplitter) {
    struct Case {
        std::vector<QByteArray> chunks;
        bool fails;
    };
    const QByteArray eight(8, 'x');
    const std::vector<Case> cases = {
        {{eight + "\n", eight}, false},   // exactly the limit, with and without its feed
        {{eight + "\r\n"}, true},         // the carriage return is part of the line
        {{"ok\n" + eight + "y\n"}, true}, // too long inside one chunk
        {{"xxxx", "xxxx", "x"}, true},    // too long across chunks, no feed yet
        {{"xxxx", "xxxx", "\nxxxx"}, false},
    };
    for (const Case& c : cases) {
        HttpClient::LineSplitter s(8);
        bool failed = false;
        for (const auto& chunk : c.chunks) {
            auto lines = s.feed(chunk);
            if (!lines) {
                EXPECT_EQ(lines.error().kind, Error::Kind::TooLarge);
                failed = true;
                break;
            }
        }
        EXPECT_EQ(failed, c.fails) << c.chunks.back().toStdString();
        if (failed) {
            // Nothing more comes out of a splitter that gave up.
            EXPECT_FALSE(s.feed("a\n"));
            EXPECT_TRUE(s.finish().empty());
        }
    }
}
