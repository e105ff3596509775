/*
 * Tests the language-model back end and the remote speech endpoint, and publishes each outcome as
 * a result with a message for the user. Both tests take the same path: a flag turns away a second
 * run, the old result is cleared, the settings are checked locally, and the request runs as a long
 * job whose reply is handled on the main thread. Each way out has to store a result and lower the
 * flag, or that test could not be started again.
 */
#include "app/AppState.h"

#include "app/MainThreadPost.h"
#include "app/RemoteASRPresets.h"
#include "audio/RemoteASREngine.h"
#include "llm/LLMClient.h"
#include "llm/LLMError.h"
#include "llm/OllamaClient.h"
#include "platform/HttpClient.h"
#include "platform/LongJobs.h"

#include <QElapsedTimer>

#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono_literals;

// The fixed request of the language-model test: a sentence with one
// misheard product name, the term that corrects it, and a scene.
const QString probeSentence = QStringLiteral("我们今天测试 Light M 网关。");
const QStringList probeTerms = {QStringLiteral("LiteLLM")};
const QString probeScene = QStringLiteral("AI 与大模型工程");

// Used as both the connect and the total timeout, so connecting and answering share the same 8
// seconds.
constexpr auto remoteProbeTimeout = 8s;

// Carries the time measured inside the job along with the response, so a wait for the main thread
// is not counted.
struct TimedReply {
    std::expected<HttpClient::Response, HttpClient::Error> response;
    qint64 elapsedMs = 0;
};

// Rounds to the nearest millisecond: 1,600,000 ns becomes 1.6 and then 2, where a whole-number
// division would give 1.
qint64 roundedMilliseconds(const QElapsedTimer& clock) {
    return std::llround(double(clock.nsecsElapsed()) / 1e6);
}

// The order of the checks matters: 401, 403 and 404 also lie within 200 to 499 and would otherwise
// pass as working. So 404 leaves ok false, 422 sets it, and 503 falls through to the last message,
// as does a status below 200.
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

QFuture<void> AppState::testLLMConnection() {
    if (llmTestInFlight()) {
        return QtFuture::makeReadyFuture();
    }
    assignLlmTestInFlight(true);
    assignLlmTestResult(std::nullopt);
    QElapsedTimer clock;
    clock.start();
    // The result is stored before the flag drops, so whoever reacts to the end of the test finds
    // the outcome in place. It captures nothing but this, which lets the Ollama continuation keep
    // a copy after the function has returned.
    const auto finish = [this](bool ok, const QString& message) {
        assignLlmTestResult(ConnectionTestResult{ok, message});
        assignLlmTestInFlight(false);
    };

    if (backend() == LLMBackend::DeepSeek) {
        if (deepSeekKey().trimmed().isEmpty()) {
            finish(false, QStringLiteral("请先填写 API Key（密钥将加密保存在桌面密钥环中）。"));
            return QtFuture::makeReadyFuture();
        }
        // Refused here as the client would refuse it: nothing is sent, and
        // above all not the key to the default provider.
        if (!isCloudAddressUsable()) {
            // The address itself rules the service out, so availability is withdrawn without a
            // request, under the generation in force now.
            applyLLMAvailability(false, llmGeneration_);
            finish(false, DeepSeekError{.kind = DeepSeekError::Kind::InvalidAddress,
                                        .address = cloudBaseURL()}
                              .description());
            return QtFuture::makeReadyFuture();
        }
        return runLLMProbe(clock);
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The daemon state and the model list are read only after this refresh. The clock is already
    // running, so the time reported for Ollama includes the refresh as well as the reply.
    continueOnMainThread(this, refreshOllamaStatus(), [this, finish, promise, clock] {
        if (!ollamaDaemonRunning()) {
            finish(false, QStringLiteral("未检测到 Ollama 服务运行，请先启动 Ollama 应用。"));
            promise->finish();
            return;
        }
        if (!OllamaClient::isModelInstalled(ollamaModel(), ollamaInstalledModels())) {
            finish(false, QStringLiteral("本机尚未下载模型 ") + ollamaModel() +
                              QStringLiteral("，请点击「一键下载模型」。"));
            promise->finish();
            return;
        }
        // The outer promise waits for the probe, so the future returned to the caller does not end
        // while the request is still under way.
        continueOnMainThread(this, runLLMProbe(clock), [promise] { promise->finish(); });
    });
    return promise->future();
}

QFuture<void> AppState::runLLMProbe(const QElapsedTimer& clock) {
    // A client of its own, built from the settings as they are now; the
    // result speaks for the client of this generation only.
    const auto client = makeLLMClient();
    // Generation and model name are taken before the request goes out, so a settings change in the
    // meantime does not alter what the reply is reported against.
    const quint64 generation = llmGeneration_;
    const QString model = backend() == LLMBackend::DeepSeek ? deepSeekModel() : ollamaModel();
    // The job reads no member of the state while it runs: it has its own copy of the client
    // pointer and a stop token, through which exitStop_ can ask it to end.
    const auto probed = LongJobs::run([client, stop = exitStop_.get_token()] {
        return client->correctSentence(probeSentence, probeTerms, std::nullopt, probeScene, stop);
    });
    return continueOnMainThread(
        this, probed,
        [this, generation, model, clock](const std::expected<QString, LLMError>& reply) {
            const bool ok = reply.has_value();
            // The test doubles as an availability check. The generation goes along with this call
            // only; the test result below is shown whichever generation is current by then.
            applyLLMAvailability(ok, generation);
            assignLlmTestResult(ConnectionTestResult{
                ok, ok ? QStringLiteral("连接成功！模型 ") + model +
                             QStringLiteral(" 响应正常（耗时 ") +
                             QString::number(roundedMilliseconds(clock)) + QStringLiteral(" ms）。")
                       : QStringLiteral("连接失败：") + reply.error().description()});
            assignLlmTestInFlight(false);
        });
}

QFuture<void> AppState::testRemoteASRConnection() {
    if (asrTestInFlight()) {
        return QtFuture::makeReadyFuture();
    }
    assignAsrTestInFlight(true);
    assignAsrTestResult(std::nullopt);
    // The request goes to the normalised address, not to the text as typed; no value means that no
    // endpoint could be made of it.
    const auto url = RemoteASREngine::normalizeEndpoint(remoteASRURL());
    if (!url) {
        assignAsrTestResult(ConnectionTestResult{
            false, QStringLiteral("接口地址格式无效，请填写 http:// 或 https:// 开头的地址。")});
        assignAsrTestInFlight(false);
        return QtFuture::makeReadyFuture();
    }
    // A cloud service refuses every upload without a key; asking it would
    // only report what the empty field already says.
    if (RemoteASRPresets::needsKey(*url) && remoteASRKey().trimmed().isEmpty()) {
        assignAsrTestResult(ConnectionTestResult{
            false, QStringLiteral("请先填写访问密钥（该云端语音服务需要 API Key，"
                                  "密钥将加密保存在桌面密钥环中）。")});
        assignAsrTestInFlight(false);
        return QtFuture::makeReadyFuture();
    }
    // No audio is attached: the probe asks whether the address answers and accepts the key, not
    // whether recognition works.
    HttpClient::Request request{
        .method = "POST",
        .url = *url,
        .connectTimeout = remoteProbeTimeout,
        .totalTimeout = remoteProbeTimeout,
    };
    // Sent only with a key, and never logged (HttpClient logs no header).
    if (const QString key = remoteASRKey().trimmed(); !key.isEmpty()) {
        request.headers.emplace_back("Authorization", "Bearer " + key.toUtf8());
    }
    // This clock starts inside the job, so time spent waiting for the job to begin is left out.
    const auto answered = LongJobs::run([request, stop = exitStop_.get_token()] {
        QElapsedTimer clock;
        clock.start();
        auto response = HttpClient::perform(request, stop);
        return TimedReply{std::move(response), roundedMilliseconds(clock)};
    });
    return continueOnMainThread(
        this, answered, [this, url = *url](const TimedReply& reply) {
            // No response means the exchange itself failed, by a timeout for example. Any HTTP
            // status, even 500, counts as a response and is judged by asrStatusMessage.
            if (!reply.response) {
                assignAsrTestResult(
                    ConnectionTestResult{false, QStringLiteral("无法连接该地址：") +
                                                    reply.response.error().description()});
            } else {
                bool ok = false;
                const QString message =
                    asrStatusMessage(reply.response->status, reply.elapsedMs, url, ok);
                assignAsrTestResult(ConnectionTestResult{ok, message});
            }
            assignAsrTestInFlight(false);
        });
}
