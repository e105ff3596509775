#pragma once

// The split between the transcript and the term list. The user drags the
// handle between them; the term list keeps the height so given, within a
// floor and a cap that follows the space the split has.
namespace TermsSplit {

inline constexpr double initialTermsHeight = 112;
inline constexpr double minimumTermsHeight = 68;
// The transcript always keeps this much of the split...
inline constexpr double leastTranscriptReserve = 140;
// ...unless the cap would fall below this.
inline constexpr double minimumCap = 90;
// The transcript's list keeps at least this much below its heading: a few
// lines, or the top of the quick-start guide.
inline constexpr double minimumTranscriptList = 96;

// `chrome` is what the split holds besides the two lists, as laid out: the
// transcript's heading, the handle, the divider and the term pane's header.
// A larger desktop font makes it taller, and the reserve grows with it, so
// that the list keeps its least height under its heading.
double transcriptReserve(double chrome);

// The cap on the term list for a split of `splitHeight`: what the reserve
// leaves, at least 90; below 90 (down to the drag's floor) only where the
// transcript's list would otherwise get less than its least height.
double maxTermsHeight(double splitHeight, double chrome = 0);

// The least height the split is given, so that the banners above it never
// squeeze the transcript's list below its least height: the chrome, that
// list, and the term list (stored at `termsHeight`) at no more than the
// drag's floor while it shows. Banners beyond the rest scroll.
double minimumSplitHeight(bool termsExpanded, double termsHeight, double chrome);

// Whether the term list's body folds away, leaving its header, while banners
// show above the split. It does so only while the user has not unfolded it
// again (`keptOpen`): where the list is empty under the quick start
// (`guideWithoutCards`; its hint says what the guide says), or where the
// banners' whole height is more than the `room` they get beside it
// (roomBesideTerms): the banners, the user's to act on, come before the
// cards, and a list squeezed under its card would show a card cut in two.
struct GiveWay {
    bool bannersShown = false;
    bool termsExpanded = true;
    bool keptOpen = false;
    bool guideWithoutCards = false;
    double bannersHeight = 0;
    double room = 0;
};
bool termsGiveWay(const GiveWay& facts);
// What the banners get of `sharedHeight` (the height they and the split
// share) beside a term list tall enough for its newest card whole
// (`cardHeight`; 0 before any card), or at its stored height where that is
// less, and never below the drag's floor.
double roomBesideTerms(double sharedHeight, double termsHeight, double chrome, double cardHeight);

// The stored height after a drag of `delta` (positive when the pointer moved
// up): the floor is applied first, then the cap.
double clampTermsHeight(double termsHeight, double delta, double maximum);

// The height the list is drawn at: the stored one, at most the cap. The
// stored height survives a smaller window and comes back when it grows.
double shownTermsHeight(double termsHeight, double maximum);

} // namespace TermsSplit
