/*
 * Puts together the banners' wording from the values handed in and keeps no state between calls.
 * An absent optional becomes a stock status line or the small starting value of the bar. A missing
 * detail or reason ends its sentence with a full stop instead of a colon.
 */
#include "ui/panel/BannerContent.h"

#include "app/OfflineModelController.h"

namespace BannerContent {

namespace {

// A download that has not reported yet still shows a sliver of progress.
constexpr double progressFloor = 0.02;

} // namespace

QString screenPermissionMessage() {
    return QStringLiteral("需要录制「系统声音」的权限来捕获电脑播放声音（仅本地处理音频，不录屏）。");
}

QString micPermissionMessage() {
    return QStringLiteral("需要「麦克风」权限来采集您的发言（全程本机处理）。");
}

// A detail of "超时" gives "…没有转成文字：超时"; an empty one ends the sentence with "。", so no colon is
// left with nothing after it.
QString recognizerFailureText(const QString& detail) {
    const QString what = QStringLiteral("语音识别失败，刚才说的话没有转成文字");
    return detail.isEmpty() ? what + QStringLiteral("。") : what + QStringLiteral("：") + detail;
}

// A present failure decides the text, even when it holds an empty string, and lostReason is then
// left out. The count joins it in brackets only when above zero.
QString recognizerFailureText(const std::optional<QString>& failure, int lost,
                              const QString& lostReason) {
    const QString count = QString::number(lost);
    if (failure) {
        const QString text = recognizerFailureText(*failure);
        return lost > 0 ? text + QStringLiteral("（已有 ") + count +
                              QStringLiteral(" 段语音未能识别，已在转写中标出）")
                        : text;
    }
    // BannerModel calls this on each full refresh, so having nothing to tell is an ordinary case
    // and gives an empty string.
    if (lost <= 0) {
        return {};
    }
    const QString what = count + QStringLiteral(" 段语音未能识别，已在转写中标出");
    return lostReason.isEmpty() ? what + QStringLiteral("。")
                                : what + QStringLiteral("：") + lostReason;
}

QString engineSettingsButtonTitle() {
    return QStringLiteral("检查设置");
}

QString modelDownloadStatus(const std::optional<QString>& status) {
    return status.value_or(QStringLiteral("正在高速下载本地离线语音引擎…"));
}

// The floor replaces an absent value only: a reported 0.0 comes back as 0.0, not as 0.02.
double modelDownloadProgress(const std::optional<double>& progress) {
    return progress.value_or(progressFloor);
}

QString modelPromptText() {
    return QStringLiteral("首次使用本地离线转写需下载语音模型（") +
           OfflineModelController::sizeText() +
           QStringLiteral(" · 仅需一次，后续升级永久复用，音频不出本机）。");
}

QString modelDownloadButtonTitle(bool startsAfterDownload) {
    return startsAfterDownload ? QStringLiteral("一键下载并开始伴读") : QStringLiteral("一键下载离线语音引擎");
}

QString termSuggestionText(const QString& wrongTerm, const QString& correctedTerm) {
    return QStringLiteral("顺手记住「") + wrongTerm + QStringLiteral(" → ") + correctedTerm + QStringLiteral("」？");
}

QString historyReviewTitle(const QString& displayTitle) {
    return QStringLiteral("历史回看 · ") + displayTitle;
}

QString updateBandTitle(const QString& version) {
    return QStringLiteral("发现新版本 v") + version;
}

} // namespace BannerContent
