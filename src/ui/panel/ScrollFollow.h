#pragma once

// Whether a list is scrolled to its end, which decides whether it follows
// new content. A list counts as at the bottom while less than 40 px of it
// remain below the visible area (exactly 40 is not at the bottom); a list
// shorter than its view always is.
namespace ScrollFollow {

inline constexpr double bottomSlack = 40;

// `scrolled` is how far the content is scrolled from its top (a Flickable's
// contentY minus its originY), `viewHeight` the visible height.
bool atBottom(double contentHeight, double scrolled, double viewHeight);

} // namespace ScrollFollow
