#pragma once

#include <QString>

#include <optional>

// What the banners say. The permission texts speak of what this desktop has:
// no screen-recording consent, but a sound server whose recording and input
// settings the "声音设置" button opens.
namespace BannerContent {

QString screenPermissionMessage();
QString micPermissionMessage();

// The model card while a download runs: its status line and bar.
QString modelDownloadStatus(const std::optional<QString>& status);
double modelDownloadProgress(const std::optional<double>& progress);
// The model card's prompt: the text and the main button's title, which
// promises the session as well when a start was refused for want of it.
QString modelPromptText();
QString modelDownloadButtonTitle(bool startsAfterDownload);

// The recogniser keeps failing: what is wrong, with the engine's own words.
QString recognizerFailureText(const QString& detail);
// `lost` pieces of speech given up, marked in the transcript: with the
// failure's text while the recogniser fails, else on their own with why.
QString recognizerFailureText(const std::optional<QString>& failure, int lost,
                              const QString& lostReason);
// The button of the error band and the recogniser band: to the audio tab,
// where the engine and its address are set.
QString engineSettingsButtonTitle();

// "顺手记住「wrong → right」？"
QString termSuggestionText(const QString& wrongTerm, const QString& correctedTerm);
// "历史回看 · " and the session's display title.
QString historyReviewTitle(const QString& displayTitle);
// "发现新版本 v" and the version text.
QString updateBandTitle(const QString& version);

} // namespace BannerContent
