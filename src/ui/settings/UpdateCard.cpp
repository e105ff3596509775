#include "ui/settings/UpdateCard.h"
#include "app/UpdateController.h"

#include "app/DesktopPort.h"
#include "ui/settings/UpdateCardText.h"

#include <algorithm>

UpdateCard::UpdateCard(QObject* parent) : StateBoundModel({}, parent) {}

void UpdateCard::followMore(AppState& state) {
    connect(state.update(), &UpdateController::updateStateChanged, this, &UpdateCard::changed);
}

UpdateUIState UpdateCard::current() const {
    return state_ ? state_->update()->updateState() : UpdateUIState::idle();
}

QString UpdateCard::currentVersion() {
    return UpdateCardText::currentVersion(AppState::appVersion());
}

int UpdateCard::badge() const {
    return int(UpdateCardText::badge(current()));
}

QString UpdateCard::badgeText() const {
    return UpdateCardText::badgeText(current());
}

UpdateCardText::Capabilities UpdateCard::capabilities() const {
    if (!state_) {
        return {};
    }
    return {.serviceConfigured = state_->update()->isUpdateServiceConfigured(),
            .canInstall = state_->update()->canInstallUpdates()};
}

std::vector<UpdateCardText::Button> UpdateCard::buttons() const {
    return hasActions() ? UpdateCardText::buttons(current(), capabilities())
                        : std::vector<UpdateCardText::Button>{};
}

QString UpdateCard::sentence() const {
    return UpdateCardText::statusSentence(current(), capabilities());
}

bool UpdateCard::failed() const {
    return current().kind == UpdateUIState::Kind::Failed;
}

bool UpdateCard::hasActions() const {
    return state_ && state_->update()->pendingUpdateManifest().has_value();
}

bool UpdateCard::showsNotes() const {
    return hasActions() && UpdateCardText::showsNotes(current());
}

QString UpdateCard::notesHeading() const {
    return UpdateCardText::notesHeading(current());
}

QString UpdateCard::notes() const {
    return UpdateCardText::notesMarkup(current().releaseNotes());
}

int UpdateCard::actionRow() const {
    return int(UpdateCardText::actionRow(current()));
}

double UpdateCard::progress() const {
    return current().progress;
}

bool UpdateCard::canOpenDownloadPage() const {
    const auto manifest = state_ ? state_->update()->pendingUpdateManifest() : std::nullopt;
    return manifest && UpdateCardText::isWebAddress(manifest->downloadURL);
}

bool UpdateCard::showsInstall() const {
    const auto shown = buttons();
    return std::ranges::any_of(shown, [](UpdateCardText::Button b) {
        return b == UpdateCardText::Button::UpdateNow || b == UpdateCardText::Button::InstallNow;
    });
}

QString UpdateCard::installTitle() const {
    return UpdateCardText::buttonTitle(actionRow() == int(UpdateCardText::ActionRow::Install)
                                           ? UpdateCardText::Button::InstallNow
                                           : UpdateCardText::Button::UpdateNow);
}

bool UpdateCard::showsDownloadPage() const {
    const auto shown = buttons();
    return std::ranges::find(shown, UpdateCardText::Button::DownloadPage) != shown.end();
}

bool UpdateCard::downloadPageLeads() const {
    const auto shown = buttons();
    return !shown.empty() && shown.front() == UpdateCardText::Button::DownloadPage;
}

QString UpdateCard::downloadPageTitle() {
    return UpdateCardText::buttonTitle(UpdateCardText::Button::DownloadPage);
}

QString UpdateCard::checkLabel() const {
    return UpdateCardText::checkButtonLabel(current());
}

bool UpdateCard::checkSpins() const {
    return UpdateCardText::checkButtonSpins(current());
}

bool UpdateCard::checkEnabled() const {
    return state_ && UpdateCardText::checkButtonEnabled(current(), state_->update()->isUpdateBusy(),
                                                        capabilities());
}

void UpdateCard::check() {
    if (state_) {
        (void)state_->update()->checkForUpdates(true, false);
    }
}

void UpdateCard::updateNow() {
    if (state_ && showsInstall()) {
        state_->update()->downloadAndInstallUpdate();
    }
}

void UpdateCard::installNow() {
    if (!state_ || !showsInstall()) {
        return;
    }
    const UpdateUIState state = state_->update()->updateState();
    if (state.kind == UpdateUIState::Kind::ReadyToInstall && state.manifest) {
        (void)state_->update()->installReadyUpdate(*state.manifest, state.fileURL);
    }
}

void UpdateCard::cancelDownload() {
    if (state_) {
        state_->update()->cancelUpdateDownload();
    }
}

void UpdateCard::openNotesLink(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    if (state_ && state_->environment().desktop && UpdateCardText::isWebAddress(url)) {
        state_->environment().desktop->open(url);
    }
}

void UpdateCard::openDownloadPage() {
    if (!canOpenDownloadPage() || !state_->environment().desktop) {
        return;
    }
    state_->environment().desktop->open(state_->update()->pendingUpdateManifest()->downloadURL);
}
