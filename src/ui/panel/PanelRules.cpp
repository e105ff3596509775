/*
 * Answers the layout and wording questions QML asks, holding no state, so each result depends on
 * the arguments alone. Split and follow questions are forwarded to TermsSplit and ScrollFollow,
 * which keep the arithmetic in one place. Worked out here are the fit of the toolbar's product
 * name, where the scale builds on the closing-up test, and the texts, which are chosen from flags
 * about engine, model and session.
 */
#include "ui/panel/PanelRules.h"

#include "app/OfflineModelController.h"

#include "ui/panel/ScrollFollow.h"
#include "ui/panel/TermsSplit.h"

#include <algorithm>

double PanelRules::initialTermsHeight() {
    return TermsSplit::initialTermsHeight;
}

double PanelRules::maxTermsHeight(double splitHeight, double chrome) {
    return TermsSplit::maxTermsHeight(splitHeight, chrome);
}

double PanelRules::minimumSplitHeight(bool termsExpanded, double termsHeight, double chrome) {
    return TermsSplit::minimumSplitHeight(termsExpanded, termsHeight, chrome);
}

bool PanelRules::termsGiveWay(bool bannersShown, bool termsExpanded, bool keptOpen,
                              bool guideWithoutCards, double bannersHeight, double sharedHeight,
                              double termsHeight, double chrome, double cardHeight) {
    // The banners compete for the room beside the term list, not for the whole shared height, so
    // that room is worked out first.
    return TermsSplit::termsGiveWay(
        {.bannersShown = bannersShown,
         .termsExpanded = termsExpanded,
         .keptOpen = keptOpen,
         .guideWithoutCards = guideWithoutCards,
         .bannersHeight = bannersHeight,
         .room = TermsSplit::roomBesideTerms(sharedHeight, termsHeight, chrome, cardHeight)});
}

bool PanelRules::brandClosesUp(double room, double brandWidth, double closingUp,
                               double smallestScale) {
    // Both bounds matter: a name that fits needs no help, and one too wide even at its smallest
    // gains nothing from moving the buttons. With room 90, width 100, 12 to gain and a smallest
    // scale of 0.85, 90 < 100 and 102 >= 85, so they close up.
    return room < brandWidth && room + closingUp >= brandWidth * smallestScale;
}

double PanelRules::brandScale(double room, double brandWidth, double closingUp,
                              double smallestScale) {
    // This also keeps a width of zero out of the division below.
    if (brandWidth <= 0 || room >= brandWidth) {
        return 1;
    }
    // The gained width counts only when the buttons really close up, so both methods must be given
    // the same four values. Room 90, width 100 and 12 gained give 0.95 * 102 / 100 = 0.969.
    const double closed = brandClosesUp(room, brandWidth, closingUp, smallestScale) ? closingUp : 0;
    return std::min(1.0, 0.95 * (room + closed) / brandWidth);
}

double PanelRules::clampTermsHeight(double termsHeight, double delta, double maximum) {
    return TermsSplit::clampTermsHeight(termsHeight, delta, maximum);
}

double PanelRules::shownTermsHeight(double termsHeight, double maximum) {
    return TermsSplit::shownTermsHeight(termsHeight, maximum);
}

bool PanelRules::atBottom(double contentHeight, double scrolled, double viewHeight) {
    return ScrollFollow::atBottom(contentHeight, scrolled, viewHeight);
}

QString PanelRules::quickStartStartDetail(bool remoteEngine, bool modelInstalled) {
    if (remoteEngine) {
        return QStringLiteral(
            "点右下角「开始转写」即可经远程引擎实时出字，遇到专业名词自动在下方生成解释卡片");
    }
    // Reached only for the offline engine; with a remote one the model's presence is not looked
    // at.
    if (!modelInstalled) {
        return QStringLiteral("首次使用先下载离线语音模型（约 %1，仅需一次），之后点右下角"
                              "「开始转写」即可离线出字，遇到专业名词自动在下方生成解释卡片")
            .arg(OfflineModelController::sizeText());
    }
    return QStringLiteral("点右下角「开始转写」即可离线出字，遇到专业名词自动在下方生成解释卡片");
}

QString PanelRules::aiSetupHintText(bool remoteEngine, bool modelInstalled) {
    return remoteEngine || modelInstalled
               ? QStringLiteral("AI 模型尚未配置（基础语音转写仍可直接使用）")
               : QStringLiteral("AI 模型尚未配置");
}

QString PanelRules::transcriptTitle(bool savedSession) {
    return savedSession ? QStringLiteral("历史会话记录") : QStringLiteral("实时转写");
}

QString PanelRules::listeningText(bool recognizerFailing) {
    return recognizerFailing
               ? QStringLiteral("语音识别暂时出错（原因见上方提示），恢复识别后文字将在此显示…")
               : QStringLiteral("正在监听音频，检测到说话声后将在此实时显示文字…");
}

QString PanelRules::liveLine(const QString& interimText, bool finishingSpeech) {
    // Interim text wins even while finishing; an empty line is returned only when nothing more is
    // awaited.
    if (!interimText.isEmpty() || !finishingSpeech) {
        return interimText;
    }
    return QStringLiteral("正在转写最后一句…");
}
