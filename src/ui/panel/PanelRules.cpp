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
