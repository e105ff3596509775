#include "ui/panel/TermsSplit.h"

#include <algorithm>

namespace TermsSplit {

double maxTermsHeight(double splitHeight) {
    return std::max(splitHeight - transcriptReserve, minimumCap);
}

double minimumSplitHeight(bool termsExpanded, double fontScale) {
    const double base =
        termsExpanded ? transcriptReserve + minimumCap : transcriptReserve - handleHeight;
    return base * std::max(1.0, fontScale);
}

double clampTermsHeight(double termsHeight, double delta, double maximum) {
    double height = termsHeight + delta;
    if (height <= minimumTermsHeight) {
        height = minimumTermsHeight;
    }
    return maximum < height ? maximum : height;
}

double shownTermsHeight(double termsHeight, double maximum) {
    return std::min(termsHeight, maximum);
}

} // namespace TermsSplit
