#pragma once

// The split between the transcript and the term list. The user drags the
// handle between them; the term list keeps the height so given, within a
// floor and a cap that follows the space the split has.
namespace TermsSplit {

inline constexpr double initialTermsHeight = 112;
inline constexpr double minimumTermsHeight = 68;
// The transcript always keeps this much of the split...
inline constexpr double transcriptReserve = 140;
// ...unless the cap would fall below this.
inline constexpr double minimumCap = 90;
inline constexpr double handleHeight = 11;

// The cap on the term list for a split of `splitHeight`.
double maxTermsHeight(double splitHeight);

// The least height the split is given, so that the banners above it never
// squeeze the transcript below what the cap leaves it: the transcript's
// reserve and the cap while the term list shows, the reserve less the
// handle while only its header does. A desktop font larger than the kit's
// (`fontScale` above 1) raises it in proportion.
double minimumSplitHeight(bool termsExpanded, double fontScale);

// The stored height after a drag of `delta` (positive when the pointer moved
// up): the floor is applied first, then the cap.
double clampTermsHeight(double termsHeight, double delta, double maximum);

// The height the list is drawn at: the stored one, at most the cap. The
// stored height survives a smaller window and comes back when it grows.
double shownTermsHeight(double termsHeight, double maximum);

} // namespace TermsSplit
