#include "support/HostileReplies.h"
#include "support/LoopbackServer.h"
#include "support/ServedReply.h"
#include "update/AppUpdateService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.server.Get("/svc/api/public/config",
                        [this](const httplib::Request&, httplib::Response& res) {
                            reply.answer(res, "application/json");
                        });
        loop.server.Get("/endless/api/public/config",
                        [](const httplib::Request&, httplib::Response& res) {
                            HostileReplies::endless(res, "{\"ok\":true," + std::string(65536, ' '),
                                                    "application/json");
                        });
        // Two bytes a second.
        loop.server.Get("/trickle/api/public/config",
                        [this](const httplib::Request&, httplib::Response& res) {
                            HostileReplies::trickle(res,
                                                    {.announced = 100000,
                                                     .byte = ' ',
                                                     .period = 500ms,
                                                     .contentType = "application/json"},
                                                    [this] { return !released; });
                        });
        loop.server.Get("/hang/api/public/config",
                        [this](const httplib::Request&, httplib::Response& res) {
                            for (int i = 0; i < 500 && !released; ++i) {
                                std::this_thread::sleep_for(10ms);
                            }
                            res.set_content("{}", "application/json");
                        });
        ASSERT_TRUE(loop.start());
    }
    void TearDown() override {
        released = true;
        loop.stop();
    }

    void serve(int status, std::string body) { reply.set(status, std::move(body)); }

    AppUpdateService service(const QString& path = QStringLiteral("/svc")) const {
        return AppUpdateService(loop.url(path));
    }

    ServedReply reply;
    LoopbackServer loop;
    std::atomic<bool> released{false};
};

} // namespace

TEST_F(UpdateCheckTest, ComparesTheAnnouncedVersionWithTheRunningOne) {
    serve(200, R"({"ok": true, "latest_version": "1.4.2", "dmg_sha256": "ABC"})");
    struct Case {
        const char* running;
        bool available;
        const char* current;
    };
    const Case cases[] = {
        {"1.4.1", true, "1.4.1"},       {"1.4.2", false, "1.4.2"},
        {"v1.4.2.0", false, "1.4.2.0"}, {"1.4.2-beta", true, "1.4.2-beta"},
        {"1.5", false, "1.5"},          {"not a version", true, "1.0.0"},
    };
    for (const auto& c : cases) {
        const auto result = service().check(QString::fromUtf8(c.running));
        ASSERT_TRUE(result) << c.running << ": " << result.error().description().toStdString();
        EXPECT_EQ(result->current.description(), QString::fromUtf8(c.current)) << c.running;
        if (c.available) {
            ASSERT_EQ(result->kind, UpdateCheckResult::Kind::UpdateAvailable) << c.running;
            EXPECT_EQ(result->latest->version.description(), "1.4.2");
            EXPECT_EQ(result->latest->downloadURL,
                      loop.url(QStringLiteral("/svc/downloads/Quillmere-1.4.2.dmg")));
            EXPECT_FALSE(result->latest->expectedSHA256);
        } else {
            EXPECT_EQ(*result, UpdateCheckResult::upToDate(result->current)) << c.running;
        }
    }
}

TEST_F(UpdateCheckTest, ReportsStatusGarbageAndDeadServers) {
    serve(404, "not here");
    auto result = service().check(QStringLiteral("1.0"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), UpdateError::httpStatus(404));
    EXPECT_EQ(result.error().description(),
              QStringLiteral("更新服务器返回异常状态（HTTP 404），请稍后再试。"));

    serve(200, "<html>maintenance</html>");
    result = service().check(QStringLiteral("1.0"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), UpdateError::invalidManifest());

    serve(200, R"({"ok": false, "latest_version": "9.0"})");
    result = service().check(QStringLiteral("1.0"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), UpdateError::invalidManifest());

    // A document that never ends is no manifest, and is not read to its end.
    result = service(QStringLiteral("/endless")).check(QStringLiteral("1.0"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), UpdateError::invalidManifest());

    const QUrl deadURL(QStringLiteral("http://127.0.0.1:%1/svc").arg(LoopbackServer::unusedPort()));
    result = AppUpdateService(deadURL).check(QStringLiteral("1.0"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::ServerUnreachable);
    EXPECT_TRUE(result.error().description().startsWith(QStringLiteral("无法连接官方更新服务（")));
}

TEST_F(UpdateCheckTest, GivesUpOnASilentServerAfterTheTimeOut) {
    auto transport = std::make_shared<URLSessionUpdateTransport>();
    transport->fetchTimeout = 1s;
    const auto result =
        AppUpdateService(loop.url(QStringLiteral("/hang")), transport).check(QStringLiteral("1.0"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::ServerUnreachable);
}

TEST_F(UpdateCheckTest, GivesUpOnATricklingServerAfterItsTotalLimit) {
    auto transport = std::make_shared<URLSessionUpdateTransport>();
    transport->fetchTimeout = 2s;
    transport->fetchTotalLimit = 1500ms;
    // Ends the wait for a check that has no limit of its own.
    std::stop_source guard;
    std::jthread stopper([&guard](std::stop_token done) {
        for (int i = 0; i < 200 && !done.stop_requested(); ++i) {
            std::this_thread::sleep_for(50ms);
        }
        guard.request_stop();
    });
    const auto began = std::chrono::steady_clock::now();
    const auto result = AppUpdateService(loop.url(QStringLiteral("/trickle")), transport)
                            .check(QStringLiteral("1.0"), guard.get_token());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::ServerUnreachable);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
}

TEST_F(UpdateCheckTest, StopsWhenAsked) {
    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const auto result =
        service(QStringLiteral("/hang")).check(QStringLiteral("1.0"), stop.get_token());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancellation());
}
