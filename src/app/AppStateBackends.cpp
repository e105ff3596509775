#include "app/AppState.h"
#include "app/LanguageModel.h"

#include "app/BackendSettings.h"
#include "app/ConnectionTests.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "llm/LLMClient.h"

void AppState::restartCaptureIfRunning() {
    if (session_->phase() != Phase::Starting && session_->phase() != Phase::Running) {
        return;
    }
    stop();
    // A task of its own, so the new session builds its recogniser from the
    // settings as they are when it runs.
    QMetaObject::invokeMethod(
        this, [this] { (void)start(); }, Qt::QueuedConnection);
}

std::unique_ptr<BackendSettings> AppState::makeBackendSettings() {
    return std::make_unique<BackendSettings>(
        BackendSettings::Hooks{
            .showNotice = [this](const QString& text) { session_->assignNotice(text); },
            .asrBackendChosen =
                [this](ASRBackend backend) {
                    if (backend == ASRBackend::Local) {
                        offlineModel_->refreshStatus();
                    } else {
                        offlineModel_->setNeedsPrompt(false);
                        // A failed model download no longer stands in the
                        // way: its notice would only mislead.
                        const auto& failure = offlineModel_->asrModelDownloadError();
                        if (failure && session_->notice() == failure) {
                            session_->dismissNotice();
                        }
                    }
                },
            .restartCapture = [this] { restartCaptureIfRunning(); },
            .clearLLMTest = [this] { connectionTests_->clearLLMResult(); },
            .clearASRTest = [this] { connectionTests_->clearASRResult(); },
            .rebuildLLMClient = [this] { languageModel_->rebuild(); },
            .checkCloudAvailability = [this] { languageModel_->checkCloudAvailability(); },
            .refreshOllama = [this] { (void)ollama_->refresh(); }},
        this);
}
