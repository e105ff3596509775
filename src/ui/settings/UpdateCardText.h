#pragma once

#include "app/UpdateUIState.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <vector>

// The software-update card's texts and rows, each a function of the update
// state alone.
namespace UpdateCardText {

QString currentVersion(const QString& appVersion);

// The badge after the current version: none while idle, checking or
// failed; "已是最新" when up to date; the new version while one is pending.
enum class Badge { None, UpToDate, NewVersion };
Badge badge(const UpdateUIState& state);
QString badgeText(const UpdateUIState& state);

// What the card can offer here: whether the build names an update service
// at all, and whether this machine can install a downloaded update (the
// installer's disk-image and signing tools exist; they do not on Linux).
struct Capabilities {
    bool serviceConfigured = true;
    bool canInstall = true;
};

QString statusSentence(const UpdateUIState& state, const Capabilities& can = {});
// The whole percent of a download's progress, halves rounded up.
int downloadPercent(double progress);
// A check's time on the 24-hour clock in local time: "09:05".
QString timeOfDay(const QDateTime& at);

// The row under the release notes while a manifest is pending.
enum class ActionRow {
    Offer,       // one-click update, or the download page
    Install,     // install what was downloaded, or the download page
    Installing,  // a spinner and a sentence
    Downloading, // progress and cancel
};
ActionRow actionRow(const UpdateUIState& state);

// The buttons of the action row, leading to trailing. Where the machine
// cannot install, the one-click update and the install button are never
// offered: the download page is what works, and it comes first.
enum class Button {
    UpdateNow,      // download, verify, install and restart
    InstallNow,     // install what was downloaded
    DownloadPage,   // the pending version's download page in the browser
    CancelDownload, // beside the progress bar
};
std::vector<Button> buttons(const UpdateUIState& state, const Capabilities& can);
QString buttonTitle(Button button);
QString notesHeading(const UpdateUIState& state);
// Notes of blanks only are still shown; only none at all hides the box.
bool showsNotes(const UpdateUIState& state);
// The notes as the box's styled text: their text as written (markup in them
// shows as the characters it is made of, so an image or any other resource
// is never fetched) with line breaks kept and every http(s) address a link.
QString notesMarkup(const QString& notes);

QString checkButtonLabel(const UpdateUIState& state);
// Disabled while the updater is busy, and for good without a service.
bool checkButtonEnabled(const UpdateUIState& state, bool busy, const Capabilities& can);
bool checkButtonSpins(const UpdateUIState& state);

// The download page is handed to the desktop's opener only when it is a web
// address: the service supplies it, and a file: or other address would
// open a local file or start another program.
bool isWebAddress(const QUrl& url);

} // namespace UpdateCardText
