/*
 * Gathers what the header shows from several parts of the application into one Shown value, which
 * the property getters read. The constructor connects the change signals of those parts to
 * refresh(), which builds a new value and hands it to publish(). The invokable methods go the
 * other way: they pass the user's clicks to the session, the history or the window controller, and
 * what they change comes back through the watched signals.
 */
#include "ui/panel/ToolbarModel.h"

#include "app/AudioCapture.h"
#include "app/DomainSettings.h"
#include "app/ExportController.h"
#include "app/HistoryController.h"
#include "app/LiveSession.h"
#include "app/WindowController.h"
#include "ui/panel/ExportControls.h"
#include "ui/panel/PickerTitles.h"

ToolbarModel::ToolbarModel(const Parts& parts, QObject* parent)
    : PartFollower(parent), session_(parts.session), audioCapture_(parts.audioCapture),
      domain_(parts.domain), history_(parts.history), exports_(parts.exports),
      windows_(parts.windows) {
    // Whatever refresh() reads needs its signal in this list; a value read there but not watched
    // here would stay stale until some other signal fires.
    refreshOn(parts.session, &LiveSession::phaseChanged, &LiveSession::viewingHistoryChanged,
              &LiveSession::sourceChanged, &LiveSession::languageChanged);
    refreshOn(parts.audioCapture, &AudioCapture::inputDevicesChanged);
    refreshOn(parts.domain, &DomainSettings::scenePromptChanged, &DomainSettings::userTermsChanged);
    // The two models are reached through the session, so it has to be there before they can be
    // asked for. Their counts are watched because the new session button depends on there being
    // content.
    if (parts.session) {
        refreshOn(parts.session->transcriptModel(), &TranscriptModel::countChanged);
        refreshOn(parts.session->termsModel(), &TermCardModel::countChanged);
    }
    refreshOn(parts.exports, &ExportController::runningChanged);
    refreshOn(parts.windows, &WindowController::windowModeChanged,
              &WindowController::trayMissingChanged);
    // The signals only report later changes, so the first values are read here.
    refresh();
}

void ToolbarModel::refresh() {
    Shown next;
    // If one of these five parts is absent or already destroyed (a QPointer then reads as null),
    // the defaults stand: empty titles, new session disabled, popup offered. The history is not
    // asked for, since nothing in Shown comes from it.
    if (session_ && audioCapture_ && domain_ && exports_ && windows_) {
        const LiveSession& session = *session_;
        const DomainSettings& domain = *domain_;
        // Not while starting: the pill says the transcript is being written.
        next.runningPill = session.phase() == StateEnums::Phase::Running;
        // Takes its answer from the rules of the export controls, which is why the exports'
        // running state is watched too.
        next.newSessionEnabled = ExportControls::of(session, *exports_).hasExportableContent;
        next.floating = windows_->windowMode() == StateEnums::WindowMode::Floating;
        next.popupOffered = !windows_->trayMissing();
        next.sourceTitle =
            PickerTitles::sourcePillTitle(session.source(), audioCapture_->inputDevices());
        next.sourceShortTitle = PickerTitles::sourcePillShortTitle(session.source());
        next.sourceIcon = PickerTitles::sourceIcon(session.source().kind);
        next.sourceHighlighted = PickerTitles::sourceHighlighted(session.source().kind);
        next.languageTitle = PickerTitles::languageTitle(session.language());
        next.sceneTitle = PickerTitles::scenePillTitle(domain.scenePrompt(), domain.userTerms());
        next.sceneShortTitle =
            PickerTitles::scenePillShortTitle(domain.scenePrompt(), domain.userTerms());
        next.sceneIcon = PickerTitles::sceneIcon(domain.scenePrompt(), domain.userTerms());
        next.sceneHighlighted = PickerTitles::sceneIsSet(domain.scenePrompt(), domain.userTerms());
    }
    publish(shown_, std::move(next));
}

// The three pin texts all follow the one floating flag, so they change together. The popover mode
// counts as not pinned here.
QString ToolbarModel::pinTitle() const {
    return shown_.floating ? QStringLiteral("已置顶") : QStringLiteral("置顶");
}

QString ToolbarModel::pinIcon() const {
    return shown_.floating ? QStringLiteral("pin.fill") : QStringLiteral("pin");
}

QString ToolbarModel::pinToolTip() const {
    return shown_.floating
               ? QStringLiteral("当前：固定在最前。点击切换为普通窗口（切换其他应用时不遮挡）")
               : QStringLiteral("当前：普通窗口（默认层级）。点击将窗口固定在最前");
}

void ToolbarModel::newSession() {
    // The button is dimmed without content; a click that still arrives (a
    // key, a test) changes nothing either.
    if (session_ && shown_.newSessionEnabled) {
        // The flag is the one from the last refresh, the same that the button shows.
        session_->newSession();
    }
}

void ToolbarModel::reloadHistory() {
    if (history_) {
        (void)history_->reload();
    }
}

void ToolbarModel::toPopover() {
    if (windows_) {
        windows_->setWindowMode(StateEnums::WindowMode::Popover);
    }
}

void ToolbarModel::detach() {
    if (windows_) {
        // Detaching goes straight to Floating when detachedAlwaysOnTop() is true and to Normal
        // otherwise; the choice is the window controller's to remember, not this model's.
        windows_->setWindowMode(windows_->detachedAlwaysOnTop() ? StateEnums::WindowMode::Floating
                                                                : StateEnums::WindowMode::Normal);
    }
}

void ToolbarModel::togglePin() {
    if (windows_) {
        // Asks the controller for the mode of this moment instead of using shown_. Floating turns
        // into Normal; Normal and Popover both turn into Floating.
        const bool floating = windows_->windowMode() == StateEnums::WindowMode::Floating;
        windows_->setWindowMode(floating ? StateEnums::WindowMode::Normal
                                         : StateEnums::WindowMode::Floating);
    }
}

void ToolbarModel::openSettings() {
    if (windows_) {
        windows_->openSettings(StateEnums::SettingsTab::Audio);
    }
}

void ToolbarModel::openDomainSettings() {
    if (windows_) {
        windows_->openSettings(StateEnums::SettingsTab::Domain);
    }
}

QString ToolbarModel::sceneName() const {
    // Made from the title already shown, so the spoken name cannot differ from the pill and needs
    // no field of its own in Shown.
    return PickerTitles::scenePillName(shown_.sceneTitle);
}
