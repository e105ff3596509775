/*
 * Answers the card's QML properties by reading the update controller's state on each call and
 * passing it to the UpdateCardText functions, so no answer is stored here. follow() hooks the
 * model to the controller's updateStateChanged signal. Without a controller, reads fall back to
 * the idle state. The install and open commands test their conditions again, because QML can call
 * them whatever the card is showing.
 */
#include "ui/settings/UpdateCard.h"

#include "app/AppVersion.h"
#include "ui/components/PartSlot.h"
#include "ui/settings/UpdateCardText.h"

#include <algorithm>

UpdateCard::UpdateCard(QObject* parent) : PartBoundModel(parent) {}

void UpdateCard::setUpdate(UpdateController* update) {
    if (replacePart(update_, update)) {
        Q_EMIT updateChanged();
    }
}

void UpdateCard::setDesktop(DesktopLinks* desktop) {
    if (rebindPart(this, desktop_, desktop)) {
        Q_EMIT desktopChanged();
    }
}

void UpdateCard::follow() {
    changeOn(update_.get(), &UpdateController::updateStateChanged);
}

UpdateUIState UpdateCard::current() const {
    // The idle fallback lets the text and row getters below work without a null test of their own.
    return update_ ? update_->updateState() : UpdateUIState::idle();
}

QString UpdateCard::currentVersion() {
    return UpdateCardText::currentVersion(AppVersion::current());
}

int UpdateCard::badge() const {
    return int(UpdateCardText::badge(current()));
}

QString UpdateCard::badgeText() const {
    return UpdateCardText::badgeText(current());
}

UpdateCardText::Capabilities UpdateCard::capabilities() const {
    // The empty braces take the struct's defaults, both true, so without a controller the sentence
    // is the idle one that invites a check. checkEnabled() tests update_ itself and stays false.
    if (!update_) {
        return {};
    }
    return {.serviceConfigured = update_->isUpdateServiceConfigured(),
            .canInstall = update_->canInstallUpdates()};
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
    return update_ && update_->pendingUpdateManifest().has_value();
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
    // QML receives the enumerator's position, so reordering ActionRow would change what the card
    // shows: Downloading arrives as 3.
    return int(UpdateCardText::actionRow(current()));
}

double UpdateCard::progress() const {
    return current().progress;
}

bool UpdateCard::canOpenDownloadPage() const {
    const auto manifest = update_ ? update_->pendingUpdateManifest() : std::nullopt;
    return manifest && UpdateCardText::isWebAddress(manifest->downloadURL);
}

bool UpdateCard::showsInstall() const {
    const auto shown = buttons();
    return std::ranges::any_of(shown, [](UpdateCardText::Button b) {
        return b == UpdateCardText::Button::UpdateNow || b == UpdateCardText::Button::InstallNow;
    });
}

QString UpdateCard::installTitle() const {
    // A running download also gets the UpdateNow title, but showsInstall() is false then, as its
    // row holds just the cancel button.
    return UpdateCardText::buttonTitle(actionRow() == int(UpdateCardText::ActionRow::Install)
                                           ? UpdateCardText::Button::InstallNow
                                           : UpdateCardText::Button::UpdateNow);
}

bool UpdateCard::showsDownloadPage() const {
    // Kept in a local because the iterator from find() and end() must belong to the same vector;
    // each call of buttons() returns a new one.
    const auto shown = buttons();
    return std::ranges::find(shown, UpdateCardText::Button::DownloadPage) != shown.end();
}

bool UpdateCard::downloadPageLeads() const {
    const auto shown = buttons();
    // front() needs a non-empty vector, so the empty test comes first. {DownloadPage} gives true,
    // {UpdateNow, DownloadPage} gives false.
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
    return update_ &&
           UpdateCardText::checkButtonEnabled(current(), update_->isUpdateBusy(), capabilities());
}

void UpdateCard::check() {
    if (update_) {
        (void)update_->checkForUpdates(true, false);
    }
}

void UpdateCard::updateNow() {
    // A call during a download or an installation ends here, since those rows have no install
    // button; so does one where canInstall is false.
    if (update_ && showsInstall()) {
        update_->downloadAndInstallUpdate();
    }
}

void UpdateCard::installNow() {
    if (!update_ || !showsInstall()) {
        return;
    }
    // A copy, so the kind tested and the manifest and file passed on belong to one state.
    const UpdateUIState state = update_->updateState();
    // showsInstall() is also true in the offer row, where nothing is downloaded yet, so the kind
    // has to be tested as well.
    if (state.kind == UpdateUIState::Kind::ReadyToInstall && state.manifest) {
        (void)update_->installReadyUpdate(*state.manifest, state.fileURL);
    }
}

void UpdateCard::cancelDownload() {
    if (update_) {
        update_->cancelUpdateDownload();
    }
}

void UpdateCard::openNotesLink(const QString& link) {
    // StrictMode leaves a malformed address invalid instead of repairing it, and isWebAddress()
    // then turns it away.
    const QUrl url(link, QUrl::StrictMode);
    if (desktop_ && UpdateCardText::isWebAddress(url)) {
        desktop_->open(url);
    }
}

void UpdateCard::openDownloadPage() {
    // canOpenDownloadPage() is true only with a controller and a pending manifest, which the next
    // line dereferences without testing.
    if (desktop_ && canOpenDownloadPage()) {
        desktop_->open(update_->pendingUpdateManifest()->downloadURL);
    }
}
