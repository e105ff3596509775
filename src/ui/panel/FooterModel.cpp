#include "ui/panel/FooterModel.h"

#include "app/AppState.h"
#include "ui/panel/EngineStatus.h"
#include "ui/panel/ExportControls.h"
#include "ui/panel/StartStopButton.h"
#include "ui/panel/StateWatch.h"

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

FooterModel::FooterModel(QObject* parent) : QObject(parent) {}

FooterModel::~FooterModel() = default;

void FooterModel::attach(AppState* state) {
    delete watch_;
    watch_ = nullptr;
    state_ = state;
    if (state_) {
        watch_ = new StateWatch(*state_, [this] { refresh(); }, this);
    }
    refresh();
}

void FooterModel::refresh() {
    Shown next;
    if (state_) {
        const AppState& s = *state_;
        next.engineStatus = EngineStatus::text(EngineStatus::factsOf(s));
        next.llmReady = s.isLLMReady();
        const ExportControls exports = ExportControls::of(s);
        next.exportMenuShown = exports.hasExportableContent;
        next.exportMenuEnabled = exports.exportMenuEnabled;
        const StartStopButton button = StartStopButton::of(s.phase(), s.viewingHistory().has_value());
        next.startStopTitle = button.title;
        next.startStopLeading = leadingName(button.leading);
        next.stopTint = button.stopTint;
        next.returnsToLive = button.returnsToLive;
        next.shortcutActive = button.shortcutActive;
    }
    if (next == shown_) {
        return;
    }
    shown_ = std::move(next);
    Q_EMIT changed();
}

QColor FooterModel::tint() const {
    return shown_.stopTint ? QColor::fromRgbF(0.86f, 0.2f, 0.22f) : QColor(Qt::transparent);
}

void FooterModel::pressStartStop() {
    if (!state_) {
        return;
    }
    if (state_->viewingHistory()) {
        state_->closeHistory();
    } else {
        state_->toggleCapture();
    }
}

void FooterModel::startStopShortcut() {
    // A saved session on screen cannot be recorded into, and the key does
    // not stand for "回到实时".
    if (state_ && !state_->viewingHistory()) {
        state_->toggleCapture();
    }
}

void FooterModel::openAISettings() {
    if (state_) {
        state_->openSettings(AppState::SettingsTab::AI);
    }
}
