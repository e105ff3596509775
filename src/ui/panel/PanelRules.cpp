#include "ui/panel/PanelRules.h"

#include "ui/panel/ScrollFollow.h"
#include "ui/panel/TermsSplit.h"

double PanelRules::initialTermsHeight() {
    return TermsSplit::initialTermsHeight;
}

double PanelRules::maxTermsHeight(double splitHeight) {
    return TermsSplit::maxTermsHeight(splitHeight);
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

QString PanelRules::quickStartStartDetail(bool remoteEngine) {
    return remoteEngine
               ? QStringLiteral("点右下角「开始转写」即可经远程引擎实时出字，遇到专业名词自动在下方"
                                "生成解释卡片")
               : QStringLiteral(
                     "点右下角「开始转写」即可离线出字，遇到专业名词自动在下方生成解释卡片");
}

QString PanelRules::liveLine(const QString& interimText, bool finishingSpeech) {
    if (!interimText.isEmpty() || !finishingSpeech) {
        return interimText;
    }
    return QStringLiteral("正在转写最后一句…");
}
