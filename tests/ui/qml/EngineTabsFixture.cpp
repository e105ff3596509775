/*
 * Drives the audio and AI tabs' tests from two sides: it writes values straight into the
 * application state, and it runs local servers whose answers wait for the test's signal. Server
 * handlers run on other threads than the test, so the two sides meet only in atomics and in the
 * model list under its mutex. The fixture has to be attached to a harness before anything that
 * touches the state, while the servers are up as soon as it is constructed.
 */
#include "EngineTabsFixture.h"

#include "AppStateTestAccess.h"
#include "data/CredentialVault.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <thread>

namespace {

// Compact JSON contains no line breaks of its own, so the added newline marks the end of one
// record in the streamed pull reply.
std::string jsonLine(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

} // namespace

// All routes are registered before the server starts. The model list is read under the lock
// because setOllama() may replace it from the test's thread while a request is being answered.
EngineTabsFixture::EngineTabsFixture() {
    http_.server.Get("/api/tags", [this](const httplib::Request&, httplib::Response& res) {
        QJsonArray models;
        std::scoped_lock lock(mutex_);
        for (const QString& name : serverModels_) {
            models.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("size"), 1}});
        }
        res.set_content(QJsonDocument(QJsonObject{{QStringLiteral("models"), models}}).toJson().toStdString(),
                        "application/json");
    });
    http_.server.Post("/api/pull", [this](const httplib::Request&, httplib::Response& res) {
        // Each pull starts from stage 0, so an advance made for an earlier pull cannot carry this
        // one past its first status.
        pullStage_ = 0;
        res.set_chunked_content_provider("application/x-ndjson", [this](size_t, httplib::DataSink& sink) {
            const std::string manifest = jsonLine({{QStringLiteral("status"), QStringLiteral("pulling manifest")}});
            sink.write(manifest.data(), manifest.size());
            // Holds the stream after the manifest status until advancePull() is called, which
            // gives the test time to look at the tab with no progress yet.
            waitFor([this] { return pullStage_ >= 1; });
            const std::string progress = jsonLine({{QStringLiteral("status"), QStringLiteral("downloading")},
                                                   {QStringLiteral("completed"), 42},
                                                   {QStringLiteral("total"), 100}});
            sink.write(progress.data(), progress.size());
            // Until the test cancels the pull (or ends).
            waitFor([&sink] { return !sink.is_writable(); });
            // Ends the chunked body. Without it the server would call this provider again and the
            // pull would start over from the manifest status.
            sink.done();
            return true;
        });
    });
    // Catches every other POST. It has to be registered after /api/pull, because the first
    // matching pattern wins and this one matches that path too.
    http_.server.Post(".*", [this](const httplib::Request&, httplib::Response& res) {
        // Releases are counted, not flagged, so each one lets a single probe through. The first
        // probe reads 0 answered and waits for a release count of 1, the next reads 1 and waits
        // for 2. A release made before its probe arrives is not lost. The answer is a 400 with an
        // empty object.
        const int answered = transcriptionsAnswered_;
        waitFor([this, answered] { return transcriptionReleases_ > answered; });
        ++transcriptionsAnswered_;
        res.status = 400;
        res.set_content("{}", "application/json");
    });
    http_.start();
    // This server takes the connection and then stays silent, which keeps a download in its
    // running state for as long as a test needs.
    mirror_.startRaw([](const QByteArray&) { return LoopbackServer::RawReply{.hang = true}; });
}

EngineTabsFixture::~EngineTabsFixture() {
    // Set before the servers are stopped, so that handlers sitting in waitFor() leave within one
    // polling step and not after their full time limit.
    closing_ = true;
    http_.stop();
    mirror_.stop();
}

// Polls every 5 ms and gives up after 30 seconds, so a test that forgets a release cannot hang a
// handler for good. It returns nothing, so the handler carries on the same way whether the
// condition held, time ran out or the fixture is closing. The condition runs on the handler's
// thread and may only read what is fit for that, such as the atomics.
void EngineTabsFixture::waitFor(const std::function<bool()>& done) const {
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!closing_ && !done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
}

// Replaces the whole list with a single mirror, so no other entry can answer in its place. The
// dead one points at a port nobody listens on, where a connection fails instead of hanging.
void EngineTabsFixture::setMirrorDead(bool dead) {
    state().environment().modelMirrors = QStringList{
        dead ? QStringLiteral("http://127.0.0.1:%1/mirror").arg(LoopbackServer::unusedPort())
             : mirrorURL().toString()};
}

// Running work is cancelled before the fields are rewritten, so that it does not go on against the
// new settings. The state's model listing is emptied, but serverModels_ keeps what setOllama()
// last put there.
void EngineTabsFixture::reset() {
    AppState& s = state();
    s.offlineModel()->cancelDownload();
    setMirrorDead(false);
    s.ollama()->cancelPull();
    // Lets go of a reply that an earlier test may have left held. The result is ignored, as
    // reset() runs either way.
    harness_->llm->release(ScriptedLLMClient::Reply(QStringLiteral("ok")));
    s.session()->assignSource(AudioSource::system(), AppStateTestAccess::key());
    s.audioCapture()->assignInputDevices({}, AppStateTestAccess::key());
    s.session()->assignLanguage(AppState::AudioLanguage::Auto, AppStateTestAccess::key());
    s.backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
    AppStateTestAccess::setModelInstalled(s, false);
    AppStateTestAccess::setModelBundled(s, false);
    AppStateTestAccess::setModelUserDownloaded(s, false);
    s.backends()->assignRemoteASRURL(QStringLiteral("http://127.0.0.1:8000/v1"),
                                     AppStateTestAccess::key());
    s.backends()->assignRemoteASRModel(QStringLiteral("whisper-large-v3-turbo"),
                                       AppStateTestAccess::key());
    s.backends()->assignRemoteASRKey(QString(), AppStateTestAccess::key());
    AppStateTestAccess::setAsrTestResult(s, std::nullopt);
    s.backends()->assignBackend(AppState::LLMBackend::Local, AppStateTestAccess::key());
    s.backends()->assignCloudBaseURL(QStringLiteral("https://api.deepseek.com"),
                                     AppStateTestAccess::key());
    s.backends()->assignDeepSeekKey(QString(), AppStateTestAccess::key());
    s.backends()->assignDeepSeekModel(QStringLiteral("deepseek-chat"), AppStateTestAccess::key());
    s.backends()->assignDeepSeekThinking(false, AppStateTestAccess::key());
    s.backends()->assignDeepSeekEffort(QStringLiteral("low"), AppStateTestAccess::key());
    AppStateTestAccess::setLlmTestResult(s, std::nullopt);
    AppStateTestAccess::setOllamaListing(s, false, {});
    s.backends()->assignOllamaModel(QStringLiteral("qwen3.5:4b"), AppStateTestAccess::key());
    // Comes last so that a notice raised by one of the steps above is cleared as well.
    s.session()->assignNotice(std::nullopt, AppStateTestAccess::key());
}

namespace {

// Numbers the devices from 1 in list order and reads each pair as UID, then name: [["m1", "Desk"],
// ["m2", "USB"]] becomes devices 1 and 2. A missing field turns into an empty string.
std::vector<AudioInputDevice> devicesOf(const QVariantList& uidAndNamePairs) {
    std::vector<AudioInputDevice> devices;
    std::uint32_t id = 1;
    for (const QVariant& pair : uidAndNamePairs) {
        const QVariantList fields = pair.toList();
        devices.push_back({id++, fields.value(0).toString(), fields.value(1).toString()});
    }
    return devices;
}

} // namespace

void EngineTabsFixture::setDevices(const QVariantList& uidAndNamePairs) {
    // The sound server lists the same, so a refresh finds them again.
    harness_->captures->devices = devicesOf(uidAndNamePairs);
    state().audioCapture()->assignInputDevices(harness_->captures->devices,
                                               AppStateTestAccess::key());
}

void EngineTabsFixture::setListedDevices(const QVariantList& uidAndNamePairs) {
    harness_->captures->devices = devicesOf(uidAndNamePairs);
}

int EngineTabsFixture::listings() const {
    return harness_->captures->listings;
}

// The number is cast without a check, so the test has to pass a value that AudioSource::Kind
// defines.
void EngineTabsFixture::setSource(int kind, const QString& uid) {
    state().session()->assignSource(AudioSource{AudioSource::Kind(kind), uid}, AppStateTestAccess::key());
}

void EngineTabsFixture::setRemoteURL(const QString& url) {
    state().backends()->assignRemoteASRURL(url, AppStateTestAccess::key());
}

// Uses the setter that needs no access key, unlike the assign calls around it, and so takes the
// same way in as a caller without that key.
void EngineTabsFixture::setCloudBaseURL(const QString& url) {
    state().backends()->setCloudBaseURL(url);
}

void EngineTabsFixture::setCloudKey(const QString& key) {
    state().backends()->assignDeepSeekKey(key, AppStateTestAccess::key());
}

void EngineTabsFixture::setOllama(bool running, const QStringList& installed, const QString& model) {
    {
        // A status refresh finds the same.
        std::scoped_lock lock(mutex_);
        // The server's list is replaced before the state's, so a refresh that the state change
        // sets off already finds the new models. The lock ends with this block and is not held
        // while the state changes. The server goes on answering even when running is false.
        serverModels_ = installed;
    }
    AppStateTestAccess::setOllamaListing(state(), running, installed);
    state().backends()->assignOllamaModel(model, AppStateTestAccess::key());
}

void EngineTabsFixture::setLlmTestResult(bool ok, const QString& message) {
    AppStateTestAccess::setLlmTestResult(state(), ConnectionTestResult{ok, message});
}

QString EngineTabsFixture::transcriptionURL() const {
    return http_.url(QStringLiteral("/v1")).toString();
}

void EngineTabsFixture::releaseTranscription() {
    ++transcriptionReleases_;
}

// Only works once the pull request has arrived, because the handler sets the stage back to 0 at
// its start. Wait for the manifest status first.
void EngineTabsFixture::advancePull() {
    pullStage_ = 1;
}

void EngineTabsFixture::holdLlmReplies() {
    harness_->llm->holdReplies();
}

bool EngineTabsFixture::releaseLlmReply(bool ok) {
    return harness_->llm->release(ok ? ScriptedLLMClient::Reply(QStringLiteral("我们今天测试 LiteLLM 网关。"))
                                     : ScriptedLLMClient::failure());
}

int EngineTabsFixture::llmCorrections() const {
    return harness_->llm->callCount(QStringLiteral("correct"));
}

// The vault is one stored item holding a JSON object with an entry for each account. A missing
// item, an unknown account and a value that is not a string all come back as an empty string.
QString EngineTabsFixture::vaultEntry(const QString& account) const {
    const auto item = harness_->secrets->item(QStringLiteral("vault_v1"));
    return item ? QJsonDocument::fromJson(*item).object().value(account).toString() : QString();
}

int EngineTabsFixture::vaultWrites() const {
    return harness_->secrets->writeCount();
}

QString EngineTabsFixture::notice() const {
    return state().session()->notice().value_or(QString());
}
