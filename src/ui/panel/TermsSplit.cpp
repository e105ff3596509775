#include "ui/panel/TermsSplit.h"

#include <algorithm>

namespace TermsSplit {

double transcriptReserve(double chrome) {
    return std::max(leastTranscriptReserve, chrome + minimumTranscriptList);
}

double maxTermsHeight(double splitHeight, double chrome) {
    const double transcriptLeft = splitHeight - chrome - minimumTranscriptList;
    return std::min(std::max(splitHeight - transcriptReserve(chrome), minimumCap),
                    std::max(transcriptLeft, minimumTermsHeight));
}

double minimumSplitHeight(bool termsExpanded, double termsHeight, double chrome) {
    // At this height the cap is the drag's floor, so the term list is drawn
    // at no more than that, and every taller split leaves the list as much.
    const double terms = termsExpanded ? std::min(termsHeight, minimumTermsHeight) : 0;
    return chrome + minimumTranscriptList + terms;
}

bool termsGiveWay(const GiveWay& facts) {
    if (!facts.bannersShown || !facts.termsExpanded || facts.keptOpen) {
        return false;
    }
    return facts.guideWithoutCards || facts.bannersHeight > facts.room;
}

double roomBesideTerms(double sharedHeight, double termsHeight, double chrome, double cardHeight) {
    const double list = std::min(termsHeight, std::max(cardHeight, minimumTermsHeight));
    return sharedHeight - chrome - minimumTranscriptList - list;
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
