/*
 * Gathers the engine status, the export controls and the start/stop button into one snapshot for
 * the footer, and carries out its presses. Signals joined in the constructor lead to refresh(),
 * which rebuilds the snapshot through the three helper types. The start/stop actions ask the
 * session itself whether a saved session is open, while the chip's tooltip and its press go by the
 * snapshot.
 */
#include "ui/panel/FooterModel.h"

#include "app/BackendSettings.h"
#include "app/ExportController.h"
#include "app/LanguageModel.h"
#include "app/LiveIntake.h"
#include "app/LiveSession.h"
#include "app/OllamaController.h"
#include "app/WindowController.h"
#include "ui/panel/EngineStatus.h"
#include "ui/panel/ExportControls.h"
#include "ui/panel/StartStopButton.h"

namespace {

// None gives an empty name, as does a value outside the enumerators.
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

FooterModel::FooterModel(const Parts& parts, QObject* parent)
    : PartFollower(parent), session_(parts.session), live_(parts.live),
      languageModel_(parts.languageModel), backends_(parts.backends), ollama_(parts.ollama),
      exports_(parts.exports), windows_(parts.windows) {
    refreshOn(parts.session, &LiveSession::phaseChanged, &LiveSession::viewingHistoryChanged);
    refreshOn(parts.live, &LiveIntake::recognizerFailureChanged);
    refreshOn(parts.languageModel, &LanguageModel::availableChanged, &LanguageModel::readyChanged);
    // The cloud address is followed too, because an unusable one changes the chip's text.
    refreshOn(parts.backends, &BackendSettings::asrBackendChanged, &BackendSettings::backendChanged,
              &BackendSettings::ollamaModelChanged, &BackendSettings::cloudBaseURLChanged);
    refreshOn(parts.ollama, &OllamaController::daemonRunningChanged,
              &OllamaController::installedModelsChanged);
    // Both models are reached through the session, so a missing session must be ruled out first.
    // Their counts matter because the export controls depend on whether the transcript and the
    // terms are empty.
    if (parts.session) {
        refreshOn(parts.session->transcriptModel(), &TranscriptModel::countChanged);
        refreshOn(parts.session->termsModel(), &TermCardModel::countChanged);
    }
    refreshOn(parts.exports, &ExportController::runningChanged);
    refresh();
}

// All parts read here must exist together; if one has gone, a default Shown is published instead
// of a half-filled one. windows_ is not among them, as only the presses use it.
void FooterModel::refresh() {
    Shown next;
    if (session_ && live_ && languageModel_ && backends_ && ollama_ && exports_) {
        const LiveSession& session = *session_;
        next.engineStatus = EngineStatus::text(
            EngineStatus::factsOf(*backends_, *languageModel_, *ollama_, *live_));
        next.llmReady = languageModel_->isReady();
        next.recognizerFailing = live_->recognizerFailure().has_value();
        const ExportControls exports = ExportControls::of(session, *exports_);
        next.exportMenuShown = exports.hasExportableContent;
        next.exportMenuEnabled = exports.exportMenuEnabled;
        const StartStopButton button =
            StartStopButton::of(session.phase(), session.viewingHistory().has_value());
        next.startStopTitle = button.title;
        next.startStopLeading = leadingName(button.leading);
        next.stopTint = button.stopTint;
        next.returnsToLive = button.returnsToLive;
        next.shortcutActive = button.shortcutActive;
    }
    publish(shown_, std::move(next));
}

// Derived from the published text on each call, so the one-line and two-line forms cannot
// disagree.
QString FooterModel::engineStatusLines() const {
    return EngineStatus::twoLines(shown_.engineStatus);
}

// The stop colour is a red of about 219, 51, 56 on the 0 to 255 scale; otherwise the tint is fully
// transparent.
QColor FooterModel::tint() const {
    return shown_.stopTint ? QColor::fromRgbF(0.86f, 0.2f, 0.22f) : QColor(Qt::transparent);
}

// With a saved session open, a press only closes it; capture is left as it is, and toggling it
// takes another press.
void FooterModel::pressStartStop() {
    if (!session_) {
        return;
    }
    if (session_->viewingHistory()) {
        session_->closeHistory();
    } else {
        session_->toggleCapture();
    }
}

void FooterModel::startStopShortcut() {
    // A saved session on screen cannot be recorded into, and the key does
    // not stand for "回到实时".
    if (session_ && !session_->viewingHistory()) {
        session_->toggleCapture();
    }
}

QString FooterModel::chipToolTip() const {
    return shown_.recognizerFailing
               ? QStringLiteral("语音识别出错，点击检查音频与转写设置")
               : QStringLiteral("点击配置 AI 术语解释与纠错模型（云端 API 或本地 Ollama）");
}

// Uses the same published flag as chipToolTip(), so the tab that opens is the one the tooltip
// speaks of.
void FooterModel::pressChip() {
    if (windows_) {
        windows_->openSettings(shown_.recognizerFailing ? StateEnums::SettingsTab::Audio
                                                        : StateEnums::SettingsTab::AI);
    }
}

// Unlike pressChip(), goes to the AI tab even while the recogniser fails.
void FooterModel::openAISettings() {
    if (windows_) {
        windows_->openSettings(StateEnums::SettingsTab::AI);
    }
}
