#pragma once

#include "app/UpdateUIState.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

// The software-update card's texts and rows, each a function of the update
// state alone.
namespace UpdateCardText {

QString currentVersion(const QString& appVersion);

// The badge after the current version: none while idle, checking or
// failed; "已是最新" when up to date; the new version while one is pending.
enum class Badge { None, UpToDate, NewVersion };
Badge badge(const UpdateUIState& state);
QString badgeText(const UpdateUIState& state);

QString statusSentence(const UpdateUIState& state);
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
QString notesHeading(const UpdateUIState& state);
// Notes of blanks only are still shown; only none at all hides the box.
bool showsNotes(const UpdateUIState& state);

QString checkButtonLabel(const UpdateUIState& state);
bool checkButtonSpins(const UpdateUIState& state);

// The download page is handed to the desktop's opener only when it is a web
// address: the service supplies it, and a file: or other address would
// open a local file or start another program.
bool isWebAddress(const QUrl& url);

} // namespace UpdateCardText
