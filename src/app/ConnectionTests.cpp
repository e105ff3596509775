/*
 * Checks on request that the configured language model and the remote speech address answer, and
 * turns each outcome into a message for the user. A test raises its in-flight flag, drops the old
 * result, rejects unusable settings without sending its probe, and otherwise hands the blocking
 * request to LongJobs. The continuation comes back to the main thread and ends in finishLLMTest or
 * finishASRTest, which are the way out of every path. The two tests keep separate flags and
 * results and share only the busy state, so they may overlap.
 */
#include "app/ConnectionTests.h"

#include "app/BackendSettings.h"
#include "app/MainThreadPost.h"
#include "app/RemoteASRPresets.h"
#include "audio/RemoteASREngine.h"
#include "llm/DeepSeekClient.h"
#include "llm/LLMClient.h"
#include "llm/LLMError.h"
#include "llm/OllamaClient.h"
#include "platform/HttpClient.h"
#include "platform/LongJobs.h"

#include <QElapsedTimer>
#include <QPromise>

#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono_literals;
using LLMBackend = StateEnums::LLMBackend;

// The fixed request of the language-model test: a sentence with one
// misheard product name, the term that corrects it, and a scene.
const QString probeSentence = QStringLiteral("我们今天测试 Light M 网关。");
// Passed in place of the user's own list, so the probe sends the same request whatever terms the
// user keeps.
const QStringList probeTerms = {QStringLiteral("LiteLLM")};
const QString probeScene = QStringLiteral("AI 与大模型工程");

// Serves as both the connect limit and the total limit of the speech probe; the language-model
// probe does not use it.
constexpr auto remoteProbeTimeout = 8s;

// Carries the time along with the response, because it is measured inside the job and read later
// on the main thread.
struct TimedReply {
    std::expected<HttpClient::Response, HttpClient::Error> response;
    qint64 elapsedMs = 0;
};

// Rounds to the nearest millisecond instead of cutting off: 1,500,000 ns gives 2, 1,400,000 ns
// gives 1.
qint64 roundedMilliseconds(const QElapsedTimer& clock) {
    return std::llround(double(clock.nsecsElapsed()) / 1e6);
}

// Sets `ok` on every path, so the caller's initial value does not matter. The order of the checks
// counts: 401, 403 and 404 also lie within 200 to 499 and must be picked out before that range
// passes as success. So 422 passes, 404 fails with a hint about the path, and 503 falls through to
// the last message.
QString asrStatusMessage(int status, qint64 elapsedMs, const QUrl& url, bool& ok) {
    const QString elapsed = QString::number(elapsedMs);
    ok = false;
    if (status == 401 || status == 403) {
        return QStringLiteral("服务器可达（") + elapsed +
               QStringLiteral(" ms），但鉴权被拒绝（HTTP ") + QString::number(status) +
               QStringLiteral("），请检查 API Key。");
    }
    if (status == 404) {
        return QStringLiteral("服务器可达，但路径不存在（HTTP 404），请检查地址是否缺少 /v1。");
    }
    if (status >= 200 && status <= 499) {
        // An empty upload is refused by a working endpoint (400, 422): what
        // counts is that it answered as an HTTP service.
        ok = true;
        return QStringLiteral("接口连通正常（") + url.host() + QStringLiteral(" 响应 ") + elapsed +
               QStringLiteral(" ms）。");
    }
    return QStringLiteral("服务端异常（HTTP ") + QString::number(status) + QStringLiteral("）。");
}

} // namespace

// `core_` holds the settings by reference, so they must outlive this object.
ConnectionTests::ConnectionTests(Core core, QObject* parent)
    : QObject(parent), core_(std::move(core)) {}

ConnectionTests::~ConnectionTests() = default;

QFuture<void> ConnectionTests::testLLMConnection() {
    // A second call gets a future that is already finished; it does not wait for the running test.
    if (llmTestInFlight()) {
        return QtFuture::makeReadyFuture();
    }
    assignLlmTestInFlight(true);
    assignLlmTestResult(std::nullopt);
    // Started before the daemon is asked, so the time shown for Ollama includes that status check.
    QElapsedTimer clock;
    clock.start();
    const BackendSettings& settings = core_.settings;

    if (settings.backend() == LLMBackend::DeepSeek) {
        // Refused here as the client would refuse it: nothing is sent, and
        // above all not the key to the default provider. The address comes
        // first: a key typed next to an unusable address would not help.
        if (!DeepSeekClient::resolveBaseURL(settings.cloudBaseURL())) {
            // Reported under the current generation because no client was made for this attempt.
            // The missing key below ends the test without an availability report.
            core_.llm.applyAvailability(false, core_.llm.generation());
            finishLLMTest(false, DeepSeekError{.kind = DeepSeekError::Kind::InvalidAddress,
                                               .address = settings.cloudBaseURL()}
                                     .description());
            return QtFuture::makeReadyFuture();
        }
        if (settings.deepSeekKey().trimmed().isEmpty()) {
            finishLLMTest(false,
                          QStringLiteral("请先填写 API Key（密钥将加密保存在桌面密钥环中）。"));
            return QtFuture::makeReadyFuture();
        }
        return runLLMProbe(clock);
    }
    // QPromise cannot be copied, so a shared pointer lets the outer and the nested continuation
    // hold the same one. Every way out of the continuation has to finish it, or the caller's
    // future stays open.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    continueOnMainThread(this, core_.refreshOllamaStatus(), [this, promise, clock] {
        const QString model = core_.settings.ollamaModel();
        // The daemon comes first: with none running, the list of installed models says nothing,
        // and the user would be told to download a model instead of starting the service.
        if (!core_.ollamaDaemonRunning()) {
            finishLLMTest(false,
                          QStringLiteral("未检测到 Ollama 服务运行，请先启动 Ollama 应用。"));
            promise->finish();
            return;
        }
        if (!OllamaClient::isModelInstalled(model, core_.ollamaInstalledModels())) {
            finishLLMTest(false, QStringLiteral("本机尚未下载模型 ") + model +
                                     QStringLiteral("，请点击「一键下载模型」。"));
            promise->finish();
            return;
        }
        continueOnMainThread(this, runLLMProbe(clock), [promise] { promise->finish(); });
    });
    return promise->future();
}

QFuture<void> ConnectionTests::runLLMProbe(const QElapsedTimer& clock) {
    // A client of its own, built from the settings as they are now; the
    // result speaks for the client of this generation only.
    const auto client = core_.llm.makeClient();
    // Taken together with the client, before the job starts. If the settings change meanwhile, the
    // report still carries the number of the client that was asked.
    const quint64 generation = core_.llm.generation();
    const BackendSettings& settings = core_.settings;
    // Copied now so that the success message names the model that was asked, even if the setting
    // is edited before the reply.
    const QString model = settings.backend() == LLMBackend::DeepSeek ? settings.deepSeekModel()
                                                                     : settings.ollamaModel();
    // The job captures what it needs and not `this`, since this object and its settings belong to
    // the main thread.
    const auto probed = LongJobs::run([client, stop = core_.exitStop] {
        return client->correctSentence(probeSentence, probeTerms, std::nullopt, probeScene, stop);
    });
    return continueOnMainThread(
        this, probed,
        [this, generation, model, clock](const std::expected<QString, LLMError>& reply) {
            // The corrected text is not compared with anything: any reply that is not an error
            // counts as success.
            const bool ok = reply.has_value();
            core_.llm.applyAvailability(ok, generation);
            finishLLMTest(ok, ok ? QStringLiteral("连接成功！模型 ") + model +
                                       QStringLiteral(" 响应正常（耗时 ") +
                                       QString::number(roundedMilliseconds(clock)) +
                                       QStringLiteral(" ms）。")
                                 : QStringLiteral("连接失败：") + reply.error().description());
        });
}

QFuture<void> ConnectionTests::testRemoteASRConnection() {
    if (asrTestInFlight()) {
        return QtFuture::makeReadyFuture();
    }
    assignAsrTestInFlight(true);
    assignAsrTestResult(std::nullopt);
    const BackendSettings& settings = core_.settings;
    const auto url = RemoteASREngine::normalizeEndpoint(settings.remoteASRURL());
    if (!url) {
        finishASRTest(false,
                      QStringLiteral("接口地址格式无效，请填写 http:// 或 https:// 开头的地址。"));
        return QtFuture::makeReadyFuture();
    }
    // A cloud service refuses every upload without a key; asking it would
    // only report what the empty field already says.
    if (RemoteASRPresets::needsKey(*url) && settings.remoteASRKey().trimmed().isEmpty()) {
        finishASRTest(false, QStringLiteral("请先填写访问密钥（该云端语音服务需要 API Key，"
                                            "密钥将加密保存在桌面密钥环中）。"));
        return QtFuture::makeReadyFuture();
    }
    HttpClient::Request request{
        .method = "POST",
        .url = *url,
        .connectTimeout = remoteProbeTimeout,
        .totalTimeout = remoteProbeTimeout,
    };
    // Sent only with a key, and never logged (HttpClient logs no header).
    if (const QString key = settings.remoteASRKey().trimmed(); !key.isEmpty()) {
        request.headers.emplace_back("Authorization", "Bearer " + key.toUtf8());
    }
    const auto answered = LongJobs::run([request, stop = core_.exitStop] {
        // Started inside the job, so time spent waiting for the job to begin is not counted as the
        // server's.
        QElapsedTimer clock;
        clock.start();
        auto response = HttpClient::perform(request, stop);
        return TimedReply{std::move(response), roundedMilliseconds(clock)};
    });
    return continueOnMainThread(this, answered, [this, url = *url](const TimedReply& reply) {
        // Without a response there is no status to judge, so the transport error itself is shown.
        if (!reply.response) {
            finishASRTest(false, QStringLiteral("无法连接该地址：") +
                                     reply.response.error().description());
            return;
        }
        bool ok = false;
        const QString message = asrStatusMessage(reply.response->status, reply.elapsedMs, url, ok);
        finishASRTest(ok, message);
    });
}

// The result shows before the test counts as ended, so whoever follows
// the flag finds the result in place.
void ConnectionTests::finishLLMTest(bool ok, const QString& message) {
    assignLlmTestResult(ConnectionTestResult{ok, message});
    assignLlmTestInFlight(false);
}

void ConnectionTests::finishASRTest(bool ok, const QString& message) {
    assignAsrTestResult(ConnectionTestResult{ok, message});
    assignAsrTestInFlight(false);
}

void ConnectionTests::assignLlmTestInFlight(bool inFlight) {
    if (llmTestInFlight_ == inFlight) {
        return;
    }
    // Busy covers both tests, so it is compared before and after the change. If the speech test is
    // already running, starting this one leaves busy true and only the flag's own signal is sent.
    const bool wasBusy = isBusy();
    llmTestInFlight_ = inFlight;
    Q_EMIT llmTestInFlightChanged();
    if (isBusy() != wasBusy) {
        Q_EMIT busyChanged();
    }
}

void ConnectionTests::assignAsrTestInFlight(bool inFlight) {
    if (asrTestInFlight_ == inFlight) {
        return;
    }
    const bool wasBusy = isBusy();
    asrTestInFlight_ = inFlight;
    Q_EMIT asrTestInFlightChanged();
    if (isBusy() != wasBusy) {
        Q_EMIT busyChanged();
    }
}

// An equal result sends no signal, so clearing one that is already empty goes unnoticed. The field
// is stored before the signal, so a slot reads the new value.
void ConnectionTests::assignLlmTestResult(const std::optional<ConnectionTestResult>& result) {
    if (llmTestResult_ == result) {
        return;
    }
    llmTestResult_ = result;
    Q_EMIT llmTestResultChanged();
}

void ConnectionTests::assignAsrTestResult(const std::optional<ConnectionTestResult>& result) {
    if (asrTestResult_ == result) {
        return;
    }
    asrTestResult_ = result;
    Q_EMIT asrTestResultChanged();
}
