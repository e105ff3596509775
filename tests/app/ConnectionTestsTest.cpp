// The language-model connection test through the program's own clients,
// against loopback servers that speak chat completions and Ollama.
#include "AppStateTestAccess.h"
#include "BackendTestSupport.h"
#include "RecordingServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPromise>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;
using LLMBackend = AppState::LLMBackend;

// Kept distinctive because the table test searches the session log for it after each case; a value
// that could turn up in ordinary log text would make that search meaningless.
const QString cloudKey = QStringLiteral("sk-quillmere-conn-8c2d");

// The number in "(耗时 N ms)" or "响应 N ms", or -1.
int elapsedIn(const QString& message) {
    // Takes the first run of digits directly before " ms": "（耗时 152 ms）" gives 152. A message
    // without such a number gives -1, which then fails the lower bound of 150 rather than passing
    // unnoticed.
    const auto match = QRegularExpression(QStringLiteral("(\\d+) ms")).match(message);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The server's handlers read the status, delay and model list below when a request arrives, not
// when they are registered. A test can therefore change them between probes without restarting the
// server, but must set them before it starts the probe they are meant for.
class LLMConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pattern accepts any prefix, so the cloud client is answered both under the /v1
        // address a case gives and under whatever path is used when the address is left empty.
        server.loop.server.Post(
            ".*/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
                answer(req, res, chatStatus,
                       Replies::completion(QStringLiteral("我们今天测试 LiteLLM 网关。")));
            });
        server.loop.server.Post(
            "/api/chat", [this](const httplib::Request& req, httplib::Response& res) {
                answer(req, res, chatStatus,
                       Replies::ollamaChat(QStringLiteral("我们今天测试 LiteLLM 网关。")));
            });
        server.loop.server.Get(
            "/api/tags", [this](const httplib::Request& req, httplib::Response& res) {
                // Status queries are recorded in the same list as chats, so a test that counts
                // chats on the local back end has to tell them apart by method.
                server.record(req);
                res.set_content(Replies::ollamaTags(installed), "application/json");
            });
        // A fatal failure in SetUp keeps the test body from running, so no test talks to a server
        // that did not start.
        ASSERT_TRUE(server.start());
    }

    // Shared by both chat routes. The request is recorded before the delay, which lets a test see
    // that a probe has arrived while its reply is still held back.
    void answer(const httplib::Request& req, httplib::Response& res, int status,
                const std::string& body) {
        server.record(req);
        std::this_thread::sleep_for(chatDelay);
        res.status = status;
        // Any status but 200 gets a fixed error body. The failure messages expected in the table
        // carry the status and an explanation of it, not this body's text.
        res.set_content(status == 200 ? body : std::string(R"({"error":"no"})"),
                        "application/json");
    }

    RecordingServer server;
    int chatStatus = 200;
    std::chrono::milliseconds chatDelay{0};
    // Empty unless a test fills it, in which case the tags route reports a running Ollama with no
    // models.
    QStringList installed;
};

TEST_F(LLMConnectionTest, ReportsEachOutcomeOfTheRealClients) {
    struct Case {
        const char* name;
        LLMBackend backend;
        QString key;
        // When false, the clients are pointed at a dead address instead; the recording server
        // itself keeps running.
        bool serverUp;
        int status;
        QStringList installed;
        bool ok;
        QString message; // exact, or the start of it when `prefixOnly`
        bool prefixOnly;
        // Chat POSTs only; the status queries an Ollama case may cause are not counted.
        int chatRequests;
        std::optional<bool> availableAfter; // none: left as it was
        std::optional<QString> cloudAddress{}; // none: the server's /v1
    };
    // clang-format off
    const Case cases[] = {
        {"cloud answers", LLMBackend::DeepSeek, cloudKey, true, 200, {}, true,
         QStringLiteral("连接成功！模型 deepseek-chat 响应正常（耗时 "), true, 1, true},
        {"cloud refuses the key", LLMBackend::DeepSeek, cloudKey, true, 401, {}, false,
         QStringLiteral("连接失败：DeepSeek 返回异常（HTTP 401：鉴权失败，请检查 API Key）"), false, 1, false},
        // Not replaced by the default host (the server here): nothing is sent.
        {"cloud address unusable", LLMBackend::DeepSeek, cloudKey, true, 200, {}, false,
         QStringLiteral("AI 接口地址无效（not a url），请填写 http:// 或 https:// 开头的完整地址，或留空使用默认服务"),
         false, 0, false, QStringLiteral("not a url")},
        // The address is what is wrong first: a key would not make it work.
        {"cloud address unusable and no key", LLMBackend::DeepSeek, QString(), true, 200, {}, false,
         QStringLiteral("AI 接口地址无效（abc），请填写 http:// 或 https:// 开头的完整地址，或留空使用默认服务"),
         false, 0, false, QStringLiteral("abc")},
        {"cloud address empty", LLMBackend::DeepSeek, cloudKey, true, 200, {}, true,
         QStringLiteral("连接成功！模型 deepseek-chat 响应正常（耗时 "), true, 1, true, QString()},
        // Nothing is asked, so the back end's availability stays as it was.
        {"cloud key of blanks", LLMBackend::DeepSeek, QStringLiteral(" \n "), true, 200, {}, false,
         QStringLiteral("请先填写 API Key（密钥将加密保存在桌面密钥环中）。"), false, 0, std::nullopt},
        {"cloud on a dead port", LLMBackend::DeepSeek, cloudKey, false, 200, {}, false,
         QStringLiteral("连接失败：服务器拒绝连接，请确认服务已启动、地址和端口无误（"), true, 0, false},
        {"Ollama answers", LLMBackend::Local, {}, true, 200, {QStringLiteral("qwen2.5:7b")}, true,
         QStringLiteral("连接成功！模型 qwen2.5:7b 响应正常（耗时 "), true, 1, true},
        {"Ollama not running", LLMBackend::Local, {}, false, 200, {}, false,
         QStringLiteral("未检测到 Ollama 服务运行，请先启动 Ollama 应用。"), false, 0, false},
        {"Ollama without the model", LLMBackend::Local, {}, true, 200, {QStringLiteral("llama3:8b")}, false,
         QStringLiteral("本机尚未下载模型 qwen2.5:7b，请点击「一键下载模型」。"), false, 0, false},
        {"Ollama fails the chat", LLMBackend::Local, {}, true, 500, {QStringLiteral("qwen2.5:7b")}, false,
         QStringLiteral("连接失败：Ollama 返回异常（HTTP 500：服务器内部出错，请稍后再试）"), false, 1, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chatStatus = c.status;
        installed = c.installed;
        // Sets the floor for the reported time: a successful case must claim at least these 150
        // ms.
        chatDelay = 150ms;
        const QUrl address = c.serverUp ? server.url() : RecordingServer::deadAddress();
        // The server lives through the whole table while the harness is new for each case, so only
        // exchanges from this index on belong to the current one.
        const size_t seenBefore = server.seen().size();
        AppHarness harness;
        AppState& state = makeWithRealClients(harness, address);
        // A stored model: the status refresh must not pick another one.
        Preferences::setValue(QStringLiteral("ollamaModel"), QStringLiteral("qwen2.5:7b"));
        state.backends()->assignOllamaModel(QStringLiteral("qwen2.5:7b"),
                                            AppStateTestAccess::key());
        state.backends()->assignBackend(c.backend, AppStateTestAccess::key());
        state.backends()->assignDeepSeekKey(c.key, AppStateTestAccess::key());
        state.backends()->assignDeepSeekModel(QStringLiteral("deepseek-chat"),
                                              AppStateTestAccess::key());
        // Only an absent value falls back to the server's /v1. An address that is present but
        // empty is passed on as it is, which is what the empty-address case needs.
        state.backends()->assignCloudBaseURL(
            c.cloudAddress.value_or(address.toString() + QStringLiteral("/v1")),
            AppStateTestAccess::key());
        // Starts from the opposite of what is expected, so the check at the end proves that the
        // test wrote the value: a case expecting true begins at false. A case that must leave it
        // alone begins at true and has to end there.
        state.languageModel()->assignAvailable(c.availableAfter ? !*c.availableAfter : true,
                                               AppStateTestAccess::key());
        // A leftover success, so that a running test can be seen to clear it and a test that ends
        // at once can be seen to replace it.
        AppStateTestAccess::setLlmTestResult(state,
                                             ConnectionTestResult{true, QStringLiteral("earlier")});

        QElapsedTimer clock;
        // Started before the probe, so its reading afterwards is an upper bound for the time the
        // message reports.
        clock.start();
        const QFuture<void> test = state.connectionTests()->testLLMConnection();
        // A case that sends a chat must still be running when the call returns. The others may
        // already have ended inside the call, as with a blank key, or may still be waiting for the
        // Ollama status, so nothing is required of them here.
        EXPECT_TRUE(state.connectionTests()->llmTestInFlight() || c.chatRequests == 0);
        if (state.connectionTests()->llmTestInFlight()) {
            EXPECT_EQ(state.connectionTests()->llmTestResult(), std::nullopt);
        }
        ASSERT_TRUE(waitFor(test, 20000));

        EXPECT_FALSE(state.connectionTests()->llmTestInFlight());
        // Fatal, because the lines below dereference the result.
        ASSERT_TRUE(state.connectionTests()->llmTestResult());
        EXPECT_EQ(state.connectionTests()->llmTestResult()->ok, c.ok);
        const QString message = state.connectionTests()->llmTestResult()->message;
        if (c.prefixOnly) {
            EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        } else {
            EXPECT_EQ(message, c.message);
        }
        if (c.ok) {
            EXPECT_TRUE(message.endsWith(QStringLiteral(" ms）。"))) << message.toStdString();
            EXPECT_GE(elapsedIn(message), 150);
            // The clock cuts to whole milliseconds while the message rounds: 152.6 ms is reported
            // as 153 but read here as 152, hence the one extra.
            EXPECT_LE(elapsedIn(message), clock.elapsed() + 1); // rounded, not cut
        }
        std::vector<RecordingServer::Exchange> chats;
        for (size_t i = seenBefore; i < server.seen().size(); ++i) {
            // Leaves out the GET requests for the model list, which would otherwise inflate the
            // count in the Ollama cases.
            if (server.seen()[i].method == "POST") {
                chats.push_back(server.seen()[i]);
            }
        }
        ASSERT_EQ(int(chats.size()), c.serverUp ? c.chatRequests : 0);
        if (!chats.empty()) {
            // The body is searched as raw text, so the checks hold for both protocols without
            // parsing either one. The sentence goes out with "Light M" and the scripted reply
            // returns it with "LiteLLM", so the probe has the form of a real correction.
            const QString sent = QString::fromStdString(chats.front().body);
            EXPECT_TRUE(sent.contains(QStringLiteral("我们今天测试 Light M 网关。")));
            EXPECT_TRUE(sent.contains(QStringLiteral("LiteLLM")));
            EXPECT_TRUE(sent.contains(QStringLiteral("AI 与大模型工程")));
        }
        EXPECT_EQ(state.languageModel()->available(), c.availableAfter.value_or(true));
        // Checked after every outcome, since a failure is as likely a place as a success for the
        // key to slip into a log line.
        EXPECT_FALSE(sessionLogText().contains(cloudKey));
    }
}

TEST_F(LLMConnectionTest, ASecondTestWhileOneRunsIsRefused) {
    // Holds the first reply back long enough for the second call to find the first test still
    // running.
    chatDelay = 300ms;
    installed = {QStringLiteral("qwen2.5:7b")};
    AppHarness harness;
    AppState& state = makeWithRealClients(harness, server.url());
    state.backends()->assignBackend(LLMBackend::DeepSeek, AppStateTestAccess::key());
    state.backends()->assignDeepSeekKey(cloudKey, AppStateTestAccess::key());
    state.backends()->assignCloudBaseURL(server.url(QStringLiteral("/v1")).toString(),
                                         AppStateTestAccess::key());

    const QFuture<void> first = state.connectionTests()->testLLMConnection();
    const QFuture<void> second = state.connectionTests()->testLLMConnection();
    // The refused call returns a future that is already finished, so a caller waiting on it is not
    // held until the first test ends.
    EXPECT_TRUE(second.isFinished());
    ASSERT_TRUE(waitFor(first));
    // Gives a stray second request time to reach the server before the count; without it the check
    // could pass too early.
    settle();
    // Counts every exchange, not just POSTs: with the cloud back end chosen, one chat is all the
    // server should see.
    EXPECT_EQ(server.seen().size(), 1u);
    EXPECT_TRUE(state.connectionTests()->llmTestResult()->ok);
}

// The outcome still shows, but says nothing about a client that a changed
// setting has replaced while the probe was out.
TEST_F(LLMConnectionTest, AClientReplacedMeanwhileKeepsItsAvailability) {
    // The table shows that a 401 normally marks the model unavailable, so availability still being
    // true at the end means this probe's report was not applied.
    chatStatus = 401;
    chatDelay = 300ms;
    AppHarness harness;
    AppState& state = makeWithRealClients(harness, server.url());
    state.backends()->assignBackend(LLMBackend::DeepSeek, AppStateTestAccess::key());
    state.backends()->assignDeepSeekKey(cloudKey, AppStateTestAccess::key());
    state.backends()->assignCloudBaseURL(server.url(QStringLiteral("/v1")).toString(),
                                         AppStateTestAccess::key());
    state.languageModel()->assignAvailable(true, AppStateTestAccess::key());

    const QFuture<void> test = state.connectionTests()->testLLMConnection();
    // The request must have reached the server before the setting changes, or the probe might be
    // made with the new client and the test would prove nothing. The 300 ms delay leaves room for
    // the change before the reply.
    ASSERT_TRUE(waitUntil([&] { return server.seen().size() == 1; }));
    state.backends()->setDeepSeekModel(QStringLiteral("deepseek-reasoner"));
    ASSERT_TRUE(waitFor(test));
    ASSERT_TRUE(state.connectionTests()->llmTestResult());
    EXPECT_FALSE(state.connectionTests()->llmTestResult()->ok);
    EXPECT_TRUE(state.languageModel()->available());
}

// The controller alone, on fakes: what a view watches while the tests run.
class ConnectionTestsOnFakes : public ::testing::Test {
protected:
    // The callbacks capture the fixture and read its fields when called, so a test can steer a
    // controller that already exists. The fixture has to outlive any controller built from this.
    ConnectionTests::Core core() {
        return {
            .settings = settings,
            .llm = {.makeClient =
                        [this] {
                            // Counts the call and hands out no client. Each test on these fakes
                            // expects the count to stay at zero, so the null pointer is not meant
                            // to be used.
                            ++clientsMade;
                            return std::shared_ptr<const LLMClient>();
                        },
                    .generation = [] { return quint64(7); },
                    .applyAvailability =
                        [this](bool available, quint64 generation) {
                            // Keeps the generation beside the availability, so a test can check
                            // which client a report speaks for; the fake generation is 7
                            // throughout.
                            reports.emplace_back(available, generation);
                        }},
            .refreshOllamaStatus = [this] { return refresh.future(); },
            .ollamaDaemonRunning = [this] { return daemonRunning; },
            .ollamaInstalledModels = [] { return QStringList{QStringLiteral("llama3:8b")}; },
            .exitStop = {},
        };
    }

    BackendSettings settings{{}};
    // Stands for the Ollama status refresh. A local test waits on its future until the test case
    // calls finish(), which makes the waiting stage as long as needed without any timing.
    QPromise<void> refresh;
    bool daemonRunning = false;
    int clientsMade = 0;
    std::vector<std::pair<bool, quint64>> reports;
};

TEST_F(ConnectionTestsOnFakes, BusyFollowsEitherTestAndAResultShowsBeforeItsTestEnds) {
    settings.assignBackend(LLMBackend::Local, AppStateTestAccess::key());
    settings.assignOllamaModel(QStringLiteral("qwen2.5:7b"), AppStateTestAccess::key());
    // Unusable on purpose, so that the speech test ends within its own call while the
    // language-model test is still waiting.
    settings.assignRemoteASRURL(QStringLiteral("not a url"), AppStateTestAccess::key());
    ConnectionTests tests(core());
    QSignalSpy busy(&tests, &ConnectionTests::busyChanged);
    std::vector<bool> resultShownWhenEnded;
    // Notes, at the moment the flag drops, whether the result is already there. A view that reads
    // the result on this signal would show nothing if the two were set in the other order.
    QObject::connect(&tests, &ConnectionTests::llmTestInFlightChanged, &tests, [&] {
        if (!tests.llmTestInFlight()) {
            resultShownWhenEnded.push_back(tests.llmTestResult().has_value());
        }
    });

    refresh.start();
    const QFuture<void> llm = tests.testLLMConnection();
    EXPECT_TRUE(tests.llmTestInFlight());
    EXPECT_TRUE(tests.isBusy());
    // One signal for the change from idle to busy.
    EXPECT_EQ(busy.count(), 1);

    // The other test ends at once (the address is refused); the first still runs.
    EXPECT_TRUE(tests.testRemoteASRConnection().isFinished());
    ASSERT_TRUE(tests.asrTestResult());
    EXPECT_FALSE(tests.asrTestResult()->ok);
    EXPECT_FALSE(tests.asrTestInFlight());
    EXPECT_TRUE(tests.isBusy());
    // Still one: the second test started and ended while the first kept the controller busy, so
    // the combined state did not change.
    EXPECT_EQ(busy.count(), 1);

    // Lets the waiting test go on. The fake daemon is not running, so it ends with the message
    // checked below and without asking for a client.
    refresh.finish();
    ASSERT_TRUE(waitFor(llm));
    EXPECT_FALSE(tests.isBusy());
    EXPECT_EQ(busy.count(), 2);
    // A single entry also shows that the flag dropped exactly once.
    EXPECT_EQ(resultShownWhenEnded, std::vector<bool>{true});
    EXPECT_EQ(tests.llmTestResult(),
              (ConnectionTestResult{
                  false, QStringLiteral("未检测到 Ollama 服务运行，请先启动 Ollama 应用。")}));
    EXPECT_EQ(clientsMade, 0);

    // Created only after the result has been set, so it counts the clearing alone.
    QSignalSpy cleared(&tests, &ConnectionTests::llmTestResultChanged);
    tests.clearLLMResult();
    // Clearing an empty result changes nothing and so must not signal, which is why the count
    // below is one and not two.
    tests.clearLLMResult();
    EXPECT_EQ(tests.llmTestResult(), std::nullopt);
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(ConnectionTestsOnFakes, AnUnusableCloudAddressSendsNothingAndSpeaksForTheCurrentClient) {
    settings.assignBackend(LLMBackend::DeepSeek, AppStateTestAccess::key());
    settings.assignDeepSeekKey(cloudKey, AppStateTestAccess::key());
    // A well-formed address, unlike those in the table, but with a scheme other than http or
    // https.
    settings.assignCloudBaseURL(QStringLiteral("ftp://example.com"), AppStateTestAccess::key());
    ConnectionTests tests(core());
    EXPECT_TRUE(tests.testLLMConnection().isFinished());
    EXPECT_EQ(clientsMade, 0);
    // Exactly one report, unavailable, under the current generation 7: no request went out, yet
    // the verdict still applies to the client in use.
    EXPECT_EQ(reports, (std::vector<std::pair<bool, quint64>>{{false, 7}}));
    ASSERT_TRUE(tests.llmTestResult());
    EXPECT_FALSE(tests.llmTestResult()->ok);
    EXPECT_FALSE(tests.isBusy());
}

// A test still waiting for the daemon when its controller goes (the
// program quits) brings nothing back.
TEST_F(ConnectionTestsOnFakes, ATestOutlivedByItsControllerIsDropped) {
    settings.assignBackend(LLMBackend::Local, AppStateTestAccess::key());
    settings.assignOllamaModel(QStringLiteral("llama3:8b"), AppStateTestAccess::key());
    // With the daemon running and the chosen model among the installed ones, nothing but the
    // controller's end stands between this test and asking for a client. That is what gives the
    // zero count below its meaning.
    daemonRunning = true;
    auto tests = std::make_unique<ConnectionTests>(core());
    refresh.start();
    (void)tests->testLLMConnection();
    // Has to come before the refresh finishes, so that the continuation finds its controller gone.
    tests.reset();
    refresh.finish();
    // Gives a continuation that was wrongly kept the chance to run before the checks.
    settle();
    EXPECT_EQ(clientsMade, 0);
    EXPECT_TRUE(reports.empty());
}

} // namespace
