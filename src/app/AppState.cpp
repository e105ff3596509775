#include "app/AppState.h"

#include "app/CapturePorts.h"
#include "app/ShellPort.h"
#include "audio/PCMRingBuffer.h"
#include "audio/TranscriptionPipeline.h"
#include "llm/LLMClient.h"
#include "llm/TermExplainer.h"

AppState::AppState(AppEnvironment environment, QObject* parent)
    : AppStateFields(parent),
      env_(std::make_unique<AppEnvironment>(std::move(environment))),
      ring_(std::make_shared<PCMRingBuffer>(16000, 60.0)),
      micRing_(std::make_shared<PCMRingBuffer>(16000, 60.0)) {
    llm_ = makeLLMClient();
    if (env_->startBackgroundWork) {
        armBackgroundWork();
    }
}

AppState::~AppState() = default;

std::shared_ptr<const LLMClient> AppState::makeLLMClient() const {
    LLMClientSettings settings{
        .backend = backend(),
        .ollamaModel = ollamaModel(),
        .ollamaBaseURL = env_->ollamaBaseURL,
        .deepSeekKey = deepSeekKey(),
        .cloudBaseURL = cloudBaseURL(),
        .deepSeekModel = deepSeekModel(),
        .deepSeekThinking = deepSeekThinking(),
        .deepSeekEffort = deepSeekEffort(),
    };
    return env_->makeLLMClient ? env_->makeLLMClient(settings) : nullptr;
}

bool AppState::isLLMReady() const {
    return false;
}

QString AppState::appVersion() {
    return QStringLiteral(QUILLMERE_VERSION);
}

void AppState::armBackgroundWork() {}
