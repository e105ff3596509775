#include "ui/panel/ToolbarModel.h"
#include "app/AudioCapture.h"
#include "app/DomainSettings.h"

#include "app/AppState.h"
#include "app/ExportController.h"
#include "app/HistoryController.h"
#include "app/WindowController.h"
#include "ui/panel/ExportControls.h"
#include "ui/panel/PickerTitles.h"

ToolbarModel::ToolbarModel(QObject* parent) : StateFollower(parent) {}

void ToolbarModel::watch(AppState& state) {
    refreshOn(state.session(), &LiveSession::phaseChanged, &LiveSession::viewingHistoryChanged,
              &LiveSession::sourceChanged, &LiveSession::languageChanged);
    refreshOn(state.audioCapture(), &AudioCapture::inputDevicesChanged);
    refreshOn(state.domain(), &DomainSettings::scenePromptChanged,
              &DomainSettings::userTermsChanged);
    refreshOn(state.session()->transcriptModel(), &TranscriptModel::countChanged);
    refreshOn(state.session()->termsModel(), &TermCardModel::countChanged);
    refreshOn(state.exports(), &ExportController::runningChanged);
    refreshOn(state.windows(), &WindowController::windowModeChanged,
              &WindowController::trayMissingChanged);
}

void ToolbarModel::refresh() {
    Shown next;
    if (state_) {
        const AppState& s = *state_;
        // Not while starting: the pill says the transcript is being written.
        next.runningPill = s.session()->phase() == AppState::Phase::Running;
        next.newSessionEnabled = ExportControls::of(s).hasExportableContent;
        next.floating = s.windows()->windowMode() == AppState::WindowMode::Floating;
        next.popupOffered = !s.windows()->trayMissing();
        next.sourceTitle =
            PickerTitles::sourcePillTitle(s.session()->source(), s.audioCapture()->inputDevices());
        next.sourceShortTitle = PickerTitles::sourcePillShortTitle(s.session()->source());
        next.sourceIcon = PickerTitles::sourceIcon(s.session()->source().kind);
        next.sourceHighlighted = PickerTitles::sourceHighlighted(s.session()->source().kind);
        next.languageTitle = PickerTitles::languageTitle(s.session()->language());
        next.sceneTitle =
            PickerTitles::scenePillTitle(s.domain()->scenePrompt(), s.domain()->userTerms());
        next.sceneShortTitle =
            PickerTitles::scenePillShortTitle(s.domain()->scenePrompt(), s.domain()->userTerms());
        next.sceneIcon =
            PickerTitles::sceneIcon(s.domain()->scenePrompt(), s.domain()->userTerms());
        next.sceneHighlighted =
            PickerTitles::sceneIsSet(s.domain()->scenePrompt(), s.domain()->userTerms());
    }
    publish(shown_, std::move(next));
}

QString ToolbarModel::pinTitle() const {
    return shown_.floating ? QStringLiteral("已置顶") : QStringLiteral("置顶");
}

QString ToolbarModel::pinIcon() const {
    return shown_.floating ? QStringLiteral("pin.fill") : QStringLiteral("pin");
}

QString ToolbarModel::pinToolTip() const {
    return shown_.floating ? QStringLiteral("当前：固定在最前。点击切换为普通窗口（切换其他应用时不遮挡）")
                           : QStringLiteral("当前：普通窗口（默认层级）。点击将窗口固定在最前");
}

void ToolbarModel::newSession() {
    // The button is dimmed without content; a click that still arrives (a
    // key, a test) changes nothing either.
    if (state_ && shown_.newSessionEnabled) {
        state_->newSession();
    }
}

void ToolbarModel::reloadHistory() {
    if (state_) {
        (void)state_->history()->reload();
    }
}

void ToolbarModel::toPopover() {
    if (state_) {
        state_->windows()->setWindowMode(AppState::WindowMode::Popover);
    }
}

void ToolbarModel::detach() {
    if (state_) {
        WindowController& windows = *state_->windows();
        windows.setWindowMode(windows.detachedAlwaysOnTop() ? AppState::WindowMode::Floating
                                                            : AppState::WindowMode::Normal);
    }
}

void ToolbarModel::togglePin() {
    if (state_) {
        WindowController& windows = *state_->windows();
        const bool floating = windows.windowMode() == AppState::WindowMode::Floating;
        windows.setWindowMode(floating ? AppState::WindowMode::Normal
                                       : AppState::WindowMode::Floating);
    }
}

void ToolbarModel::openSettings() {
    if (state_) {
        state_->windows()->openSettings(AppState::SettingsTab::Audio);
    }
}

void ToolbarModel::openDomainSettings() {
    if (state_) {
        state_->windows()->openSettings(AppState::SettingsTab::Domain);
    }
}
