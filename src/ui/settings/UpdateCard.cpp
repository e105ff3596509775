#include "ui/settings/UpdateCard.h"

#include "app/DesktopPort.h"
#include "ui/settings/UpdateCardText.h"

UpdateCard::UpdateCard(QObject* parent) : StateBoundModel({&AppStateFields::updateStateChanged}, parent) {}

UpdateUIState UpdateCard::current() const {
    return state_ ? state_->updateState() : UpdateUIState::idle();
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

QString UpdateCard::sentence() const {
    return UpdateCardText::statusSentence(current());
}

bool UpdateCard::failed() const {
    return current().kind == UpdateUIState::Kind::Failed;
}

bool UpdateCard::hasActions() const {
    return state_ && state_->pendingUpdateManifest().has_value();
}

bool UpdateCard::showsNotes() const {
    return hasActions() && UpdateCardText::showsNotes(current());
}

QString UpdateCard::notesHeading() const {
    return UpdateCardText::notesHeading(current());
}

QString UpdateCard::notes() const {
    return current().releaseNotes();
}

int UpdateCard::actionRow() const {
    return int(UpdateCardText::actionRow(current()));
}

double UpdateCard::progress() const {
    return current().progress;
}

bool UpdateCard::canOpenDownloadPage() const {
    const auto manifest = state_ ? state_->pendingUpdateManifest() : std::nullopt;
    return manifest && UpdateCardText::isWebAddress(manifest->downloadURL);
}

QString UpdateCard::checkLabel() const {
    return UpdateCardText::checkButtonLabel(current());
}

bool UpdateCard::checkSpins() const {
    return UpdateCardText::checkButtonSpins(current());
}

bool UpdateCard::checkEnabled() const {
    return state_ && !state_->isUpdateBusy();
}

void UpdateCard::check() {
    if (state_) {
        (void)state_->checkForUpdates(true, false);
    }
}

void UpdateCard::updateNow() {
    if (state_) {
        state_->downloadAndInstallUpdate();
    }
}

void UpdateCard::installNow() {
    if (!state_) {
        return;
    }
    const UpdateUIState state = state_->updateState();
    if (state.kind == UpdateUIState::Kind::ReadyToInstall && state.manifest) {
        (void)state_->installReadyUpdate(*state.manifest, state.fileURL);
    }
}

void UpdateCard::cancelDownload() {
    if (state_) {
        state_->cancelUpdateDownload();
    }
}

void UpdateCard::openDownloadPage() {
    if (!canOpenDownloadPage() || !state_->environment().desktop) {
        return;
    }
    state_->environment().desktop->open(state_->pendingUpdateManifest()->downloadURL);
}
