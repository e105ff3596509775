// Response bodies: streamed piece by piece to a sink, and bounded by the
// caller's limit however they arrive.
#include "platform/HttpClient.h"
#include "support/HostileReplies.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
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

class HttpClientBodyTest : public ::testing::Test {
protected:
    void SetUp() override {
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

    LoopbackServer loop;
};

} // namespace

TEST_F(HttpClientBodyTest, StreamsChunksToTheSinkWithTheStatus) {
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

TEST_F(HttpClientBodyTest, SinkKnowsTheAnnouncedLengthBeforeTheFirstChunk) {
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

TEST_F(HttpClientBodyTest, BodiesPastTheirLimitFailWhileArrivingCountedDecompressed) {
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
