// The remote transcription endpoint's connection test through the real HTTP
// client, against a loopback server that answers an empty upload.
#include "AppStateTestAccess.h"
#include "BackendTestSupport.h"
#include "RecordingServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

using namespace std::chrono_literals;

// The number in "响应 N ms" or "（N ms）", or -1.
int elapsedIn(const QString& message) {
    const auto match = QRegularExpression(QStringLiteral("(\\d+) ms")).match(message);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

class RemoteASRConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler is registered before the server starts and takes a POST to any path, so a
        // wrongly built endpoint path is recorded and seen by the test instead of ending in the
        // server's own 404.
        server.loop.server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            // The request is recorded before it is held, so it counts in seen() even though its
            // answer comes too late for the client.
            if (req.path == "/hang/audio/transcriptions") {
                server.hold();
            }
            res.status = status;
            res.set_content("{}", "application/json");
        });
        ASSERT_TRUE(server.start());
    }

    RecordingServer server;
    // Atomic because the handler reads it on the server's thread while the test sets it on its
    // own.
    std::atomic<int> status{200};
};

// Goes through statuses and address forms. An empty upload that is refused with 400 or 422 still
// counts as a working connection, as the service has understood the path and the key. The address
// ending in "/ " must lead to the same request path as the plain one.
TEST_F(RemoteASRConnectionTest, ClassifiesTheAnswerToAnEmptyUpload) {
    struct Case {
        QString url;
        int status;
        bool ok;
        QString message; // "%ms" stands for the elapsed milliseconds
    };
    const QString base = server.url(QStringLiteral("/v1")).toString();
    // clang-format off
    const Case cases[] = {
        {base, 200, true, QStringLiteral("接口连通正常（127.0.0.1 响应 %ms ms）。")},
        {base, 400, true, QStringLiteral("接口连通正常（127.0.0.1 响应 %ms ms）。")},
        {base + QStringLiteral("/ "), 422, true, QStringLiteral("接口连通正常（127.0.0.1 响应 %ms ms）。")},
        {base, 401, false, QStringLiteral("服务器可达（%ms ms），但鉴权被拒绝（HTTP 401），请检查 API Key。")},
        {base, 403, false, QStringLiteral("服务器可达（%ms ms），但鉴权被拒绝（HTTP 403），请检查 API Key。")},
        {base, 404, false, QStringLiteral("服务器可达，但路径不存在（HTTP 404），请检查地址是否缺少 /v1。")},
        {base, 500, false, QStringLiteral("服务端异常（HTTP 500）。")},
        {base, 503, false, QStringLiteral("服务端异常（HTTP 503）。")},
        {server.url(QStringLiteral("/inference")).toString(), 200, true,
         QStringLiteral("接口连通正常（127.0.0.1 响应 %ms ms）。")},
        {QStringLiteral("127.0.0.1:%1/v1").arg(server.loop.port()), 200, false,
         QStringLiteral("接口地址格式无效，请填写 http:// 或 https:// 开头的地址。")},
        {QStringLiteral("ftp://127.0.0.1/v1"), 200, false,
         QStringLiteral("接口地址格式无效，请填写 http:// 或 https:// 开头的地址。")},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString() + " " + std::to_string(c.status));
        status = c.status;
        // The server lives through all cases and its record only grows, so each case counts from
        // here.
        const size_t seenBefore = server.seen().size();
        AppHarness harness;
        AppState& state = harness.make();
        state.backends()->assignRemoteASRURL(c.url, AppStateTestAccess::key());
        // An earlier success is planted first: a test that failed to store its own result would
        // leave "earlier" behind and be caught by the message comparison.
        AppStateTestAccess::setAsrTestResult(state,
                                             ConnectionTestResult{true, QStringLiteral("earlier")});

        ASSERT_TRUE(waitFor(state.connectionTests()->testRemoteASRConnection()));

        EXPECT_FALSE(state.connectionTests()->asrTestInFlight());
        ASSERT_TRUE(state.connectionTests()->asrTestResult());
        EXPECT_EQ(state.connectionTests()->asrTestResult()->ok, c.ok);
        const QString message = state.connectionTests()->asrTestResult()->message;
        // The elapsed time can't be known beforehand, so it is read from the actual message and
        // put into the expected one. Where a time is expected but missing, -1 goes in and the
        // comparison fails; messages without "%ms" are compared as they stand.
        EXPECT_EQ(message, QString(c.message).replace(QStringLiteral("%ms"),
                                                      QString::number(elapsedIn(message))));
        // An address without an http or https scheme is answered locally, so no request may reach
        // the server.
        const bool requested = !c.message.startsWith(QStringLiteral("接口地址格式无效"));
        // Must be an ASSERT: the code below reads the last exchange, which would be an earlier
        // case's, or none, if nothing had arrived.
        ASSERT_EQ(server.seen().size() - seenBefore, requested ? 1u : 0u);
        if (requested) {
            const auto sent = server.seen().back();
            // An address with /inference is used as it is; the others get /audio/transcriptions
            // appended.
            EXPECT_EQ(sent.path, c.url.contains(QLatin1String("/inference"))
                                     ? "/inference"
                                     : "/v1/audio/transcriptions");
            EXPECT_TRUE(sent.body.empty());
            // No key was assigned in this harness. header() gives an empty string for an absent
            // header as well as for an empty one.
            EXPECT_EQ(sent.header("Authorization"), "");
        }
    }
}

TEST_F(RemoteASRConnectionTest, SendsTheTrimmedKeyOnlyWhenThereIsOne) {
    // The first key has blanks and a line break around it, which must not reach the header; the
    // second is nothing but blanks and must count as no key.
    for (const QString& key : {QStringLiteral("  sk-asr-3f9a \n"), QStringLiteral(" \t ")}) {
        AppHarness harness;
        AppState& state = harness.make();
        QDir().mkpath(DataFolder::path());
        state.backends()->assignRemoteASRURL(server.url(QStringLiteral("/v1")).toString(),
                                             AppStateTestAccess::key());
        state.backends()->assignRemoteASRKey(key, AppStateTestAccess::key());
        ASSERT_TRUE(waitFor(state.connectionTests()->testRemoteASRConnection()));
        const std::string expected = key.trimmed().isEmpty() ? "" : "Bearer sk-asr-3f9a";
        EXPECT_EQ(server.seen().back().header("Authorization"), expected);
        // Searching for the trimmed key finds it in the log with or without its padding.
        EXPECT_FALSE(sessionLogText().contains(QStringLiteral("sk-asr-3f9a")));
    }
}

TEST_F(RemoteASRConnectionTest, ATransportFailureAndASilentServerAreUnreachable) {
    AppHarness harness;
    AppState& state = harness.make();
    state.backends()->assignRemoteASRURL(
        RecordingServer::deadAddress(QStringLiteral("/v1")).toString(), AppStateTestAccess::key());
    ASSERT_TRUE(waitFor(state.connectionTests()->testRemoteASRConnection()));
    ASSERT_TRUE(state.connectionTests()->asrTestResult());
    EXPECT_FALSE(state.connectionTests()->asrTestResult()->ok);
    // Only the start is compared, as the details after the opening bracket are not fixed here.
    EXPECT_TRUE(state.connectionTests()->asrTestResult()->message.startsWith(
        QStringLiteral("无法连接该地址：服务器拒绝连接，请确认服务已启动、地址和端口无误（")))
        << state.connectionTests()->asrTestResult()->message.toStdString();

    // The client appends /audio/transcriptions, which gives exactly the path the handler holds.
    state.backends()->assignRemoteASRURL(server.url(QStringLiteral("/hang")).toString(),
                                         AppStateTestAccess::key());
    QElapsedTimer clock;
    clock.start();
    const QFuture<void> test = state.connectionTests()->testRemoteASRConnection();
    EXPECT_TRUE(state.connectionTests()->asrTestInFlight());
    // The second call comes back already finished, without touching the first, which still has to
    // run into its timeout.
    EXPECT_TRUE(
        state.connectionTests()->testRemoteASRConnection().isFinished()); // refused while one runs
    ASSERT_TRUE(waitFor(test, 15000));
    // The bounds place the client's timeout at about 8 seconds. The server holds its answer for up
    // to 20, so the test can't end early through a reply.
    EXPECT_GE(clock.elapsed(), 7900);
    EXPECT_LT(clock.elapsed(), 12000);
    ASSERT_TRUE(state.connectionTests()->asrTestResult());
    EXPECT_FALSE(state.connectionTests()->asrTestResult()->ok);
    EXPECT_TRUE(state.connectionTests()->asrTestResult()->message.startsWith(
        QStringLiteral("无法连接该地址：连接超时，服务器长时间没有响应，请稍后再试或检查网络（")))
        << state.connectionTests()->asrTestResult()->message.toStdString();
    // One request in the whole test: the dead address belonged to another server, and the refused
    // second call sent nothing.
    EXPECT_EQ(server.seen().size(), 1u);
}

// A cloud preset without a key is answered here, as the AI test does: the
// service would only refuse, and nothing leaves the machine.
TEST(RemoteASRConnectionKey, ACloudPresetAsksForTheKeyBeforeTesting) {
    AppHarness harness;
    AppState& state = harness.make();
    // The second address has capitals in its host and a slash at the end, so recognising a cloud
    // service must not depend on either.
    for (const char* address :
         {"https://api.siliconflow.cn/v1", "https://API.groq.com/openai/v1/"}) {
        SCOPED_TRACE(address);
        state.backends()->assignRemoteASRURL(QString::fromLatin1(address),
                                             AppStateTestAccess::key());
        state.backends()->assignRemoteASRKey(QStringLiteral(" \n"), AppStateTestAccess::key());
        const QFuture<void> test = state.connectionTests()->testRemoteASRConnection();
        // Finished on return, with no waiting in between: the missing key is noticed before any
        // request is started.
        EXPECT_TRUE(test.isFinished());
        EXPECT_FALSE(state.connectionTests()->asrTestInFlight());
        EXPECT_EQ(state.connectionTests()->asrTestResult(),
                  (ConnectionTestResult{
                      false, QStringLiteral("请先填写访问密钥（该云端语音服务需要 API Key，"
                                            "密钥将加密保存在桌面密钥环中）。")}));
    }
}

// A result speaks of the address it was taken for; a preset that changes the
// address takes it away, one that keeps the address leaves it.
TEST(RemoteASRConnectionKey, APresetThatChangesTheAddressClearsTheResult) {
    AppHarness harness;
    AppState& state = harness.make();
    const ConnectionTestResult earlier{true,
                                       QStringLiteral("接口连通正常（127.0.0.1 响应 3 ms）。")};
    state.backends()->assignRemoteASRURL(QStringLiteral("http://127.0.0.1:8000/v1"),
                                         AppStateTestAccess::key());
    AppStateTestAccess::setAsrTestResult(state, earlier);
    // Same address as assigned above, so the planted result must survive even though a preset was
    // applied.
    state.backends()->applyRemoteASRPreset(QStringLiteral("http://127.0.0.1:8000/v1"),
                                           QStringLiteral("whisper-1"));
    EXPECT_EQ(state.connectionTests()->asrTestResult(), earlier);
    state.backends()->applyRemoteASRPreset(QStringLiteral("http://127.0.0.1:8080/inference"),
                                           QStringLiteral("whisper-1"));
    EXPECT_EQ(state.connectionTests()->asrTestResult(), std::nullopt);
}

} // namespace
