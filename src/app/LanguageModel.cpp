/*
 * Two separate verdicts about the client in use, availability and failure of the last request, are
 * combined with the settings and the daemon's state into readiness, which is computed at each read
 * and not stored. A rebuild swaps the client and raises the generation, so an answer that arrives
 * late from a worker can be matched to the client it was asked of. Availability reports are
 * matched by generation, request outcomes by the client pointer itself.
 */
#include "app/LanguageModel.h"

#include "app/AppEnvironment.h"
#include "app/AppLogging.h"
#include "app/BackendSettings.h"
#include "app/MainThreadPost.h"
#include "app/OllamaController.h"
#include "llm/LLMClient.h"
#include "llm/OllamaClient.h"
#include "platform/LongJobs.h"

LanguageModel::LanguageModel(const AppEnvironment& environment, const BackendSettings& settings,
                             const OllamaController& ollama, Hooks hooks, QObject* parent)
    : QObject(parent), environment_(environment), settings_(settings), ollama_(ollama),
      hooks_(std::move(hooks)) {
    // Until a report says otherwise, the client is taken to answer.
    assignAvailable(true);
    client_ = makeClient();
    // Readiness is computed; whoever reads it follows its inputs.
    connect(this, &LanguageModel::availableChanged, this, &LanguageModel::readyChanged);
    connect(this, &LanguageModel::failingChanged, this, &LanguageModel::readyChanged);
    // Only settings that isReady() reads are listed; the DeepSeek model, thinking and effort shape
    // the client but not its readiness. The signal may fire while the value stays the same.
    for (auto signal :
         {&BackendSettings::backendChanged, &BackendSettings::deepSeekKeyChanged,
          &BackendSettings::cloudBaseURLChanged, &BackendSettings::ollamaModelChanged}) {
        connect(&settings_, signal, this, &LanguageModel::readyChanged);
    }
    for (auto signal :
         {&OllamaController::daemonRunningChanged, &OllamaController::installedModelsChanged}) {
        connect(&ollama_, signal, this, &LanguageModel::readyChanged);
    }
}

LanguageModel::~LanguageModel() = default;

std::shared_ptr<const LLMClient> LanguageModel::makeClient() const {
    LLMClientSettings settings{
        .backend = settings_.backend(),
        .ollamaModel = settings_.ollamaModel(),
        .ollamaBaseURL = environment_.ollamaBaseURL,
        .deepSeekKey = settings_.deepSeekKey(),
        .cloudBaseURL = settings_.cloudBaseURL(),
        .cloudDefaultBaseURL = environment_.cloudDefaultBaseURL,
        .deepSeekModel = settings_.deepSeekModel(),
        .deepSeekThinking = settings_.deepSeekThinking(),
        .deepSeekEffort = settings_.deepSeekEffort(),
    };
    return environment_.makeLLMClient ? environment_.makeLLMClient(settings) : nullptr;
}

bool LanguageModel::isReady() const {
    // A failed request outweighs complete settings and a good availability report, for either back
    // end.
    if (failing()) {
        return false;
    }
    switch (settings_.backend()) {
    case StateEnums::LLMBackend::DeepSeek:
        return !settings_.deepSeekKey().trimmed().isEmpty() && settings_.isCloudAddressUsable() &&
               available();
    case StateEnums::LLMBackend::Local:
        return ollama_.daemonRunning() &&
               OllamaClient::isModelInstalled(settings_.ollamaModel(), ollama_.installedModels()) &&
               available();
    }
    return false;
}

void LanguageModel::rebuild() {
    client_ = makeClient();
    // Raised before the hook runs, so whoever follows the new client reads its generation.
    // Availability keeps its last value here; only the failure mark is cleared.
    ++generation_;
    assignFailing(false);
    hooks_.clientReplaced();
}

void LanguageModel::applyAvailability(bool available, quint64 generation) {
    // A report about a client that a rebuild has replaced says nothing about
    // the one in use.
    if (generation != generation_) {
        return;
    }
    assignAvailable(available);
}

void LanguageModel::applyDaemonListing(bool usable) {
    if (settings_.backend() == StateEnums::LLMBackend::Local) {
        assignAvailable(usable);
    }
}

void LanguageModel::checkCloudAvailability() {
    // Client and generation are taken together before the wait, and the copy keeps the client
    // alive on the worker. If the check starts at generation 3 and a rebuild makes it 4, the
    // answer still carries 3 and is dropped.
    const auto client = client_;
    const quint64 generation = generation_;
    // A network wait: never on Qt's pool, and over once the program ends.
    continueOnMainThread(
        this, LongJobs::runModelRequest([client, quit = hooks_.quit] {
            return client->isAvailable(quit);
        }),
        [this, generation](bool available) { applyAvailability(available, generation); });
}

void LanguageModel::noteRequestOutcome(const std::shared_ptr<const LLMClient>& client,
                                       const std::expected<QString, LLMError>& outcome) {
    if (client != client_ || (!outcome && outcome.error().isCancellation())) {
        return;
    }
    // Logged only on the change to failing: three failures in a row give one warning, and a
    // success in between allows another.
    if (!outcome && !failing()) {
        qCWarning(lcApp) << "language-model requests fail:" << outcome.error().description();
    }
    assignFailing(!outcome);
}

LLMAccess LanguageModel::access() {
    // These functions hold a plain pointer to this object, so they must not be called after it is
    // destroyed.
    return {.makeClient = [this] { return makeClient(); },
            .generation = [this] { return generation(); },
            .applyAvailability =
                [this](bool available, quint64 generation) {
                    applyAvailability(available, generation);
                }};
}
