#include "ui/panel/FooterModel.h"
#include "app/BackendSettings.h"
#include "app/LanguageModel.h"

#include "app/AppState.h"
#include "app/ExportController.h"
#include "app/LiveIntake.h"
#include "app/OllamaController.h"
#include "app/WindowController.h"
#include "ui/panel/EngineStatus.h"
#include "ui/panel/ExportControls.h"
#include "ui/panel/StartStopButton.h"

namespace {

QString leadingName(StartStopButton::Leading leading) {
    switch (leading) {
    case StartStopButton::Leading::Spinner:
        return QStringLiteral("spinner");
    case StartStopButton::Leading::StopIcon:
        return QStringLiteral("stop");
    case StartStopButton::Leading::MicIcon:
        return QStringLiteral("mic");
    case StartStopButton::Leading::None:
        break;
    }
    return {};
}

} // namespace

FooterModel::FooterModel(QObject* parent) : StateFollower(parent) {}

void FooterModel::watch(AppState& state) {
    refreshOn(state.session(), &LiveSession::phaseChanged, &LiveSession::viewingHistoryChanged);
    refreshOn(state.live(), &LiveIntake::recognizerFailureChanged);
    refreshOn(state.languageModel(), &LanguageModel::availableChanged,
              &LanguageModel::readyChanged);
    refreshOn(state.backends(), &BackendSettings::asrBackendChanged,
              &BackendSettings::backendChanged, &BackendSettings::ollamaModelChanged,
              &BackendSettings::cloudBaseURLChanged);
    refreshOn(state.ollama(), &OllamaController::daemonRunningChanged,
              &OllamaController::installedModelsChanged);
    refreshOn(state.session()->transcriptModel(), &TranscriptModel::countChanged);
    refreshOn(state.session()->termsModel(), &TermCardModel::countChanged);
    refreshOn(state.exports(), &ExportController::runningChanged);
}

void FooterModel::refresh() {
    Shown next;
    if (state_) {
        const AppState& s = *state_;
        next.engineStatus = EngineStatus::text(EngineStatus::factsOf(s));
        next.llmReady = s.languageModel()->isReady();
        next.recognizerFailing = s.live()->recognizerFailure().has_value();
        const ExportControls exports = ExportControls::of(s);
        next.exportMenuShown = exports.hasExportableContent;
        next.exportMenuEnabled = exports.exportMenuEnabled;
        const StartStopButton button = StartStopButton::of(s.session()->phase(), s.session()->viewingHistory().has_value());
        next.startStopTitle = button.title;
        next.startStopLeading = leadingName(button.leading);
        next.stopTint = button.stopTint;
        next.returnsToLive = button.returnsToLive;
        next.shortcutActive = button.shortcutActive;
    }
    publish(shown_, std::move(next));
}

QColor FooterModel::tint() const {
    return shown_.stopTint ? QColor::fromRgbF(0.86f, 0.2f, 0.22f) : QColor(Qt::transparent);
}

void FooterModel::pressStartStop() {
    if (!state_) {
        return;
    }
    if (state_->session()->viewingHistory()) {
        state_->closeHistory();
    } else {
        state_->toggleCapture();
    }
}

void FooterModel::startStopShortcut() {
    // A saved session on screen cannot be recorded into, and the key does
    // not stand for "回到实时".
    if (state_ && !state_->session()->viewingHistory()) {
        state_->toggleCapture();
    }
}

QString FooterModel::chipToolTip() const {
    return shown_.recognizerFailing
               ? QStringLiteral("语音识别出错，点击检查音频与转写设置")
               : QStringLiteral("点击配置 AI 术语解释与纠错模型（云端 API 或本地 Ollama）");
}

void FooterModel::pressChip() {
    if (state_) {
        state_->windows()->openSettings(shown_.recognizerFailing ? AppState::SettingsTab::Audio
                                                                 : AppState::SettingsTab::AI);
    }
}

void FooterModel::openAISettings() {
    if (state_) {
        state_->windows()->openSettings(AppState::SettingsTab::AI);
    }
}
