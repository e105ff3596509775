/*
 * Compares what remains below the view with the slack; short content leaves a negative remainder.
 */
#include "ui/panel/ScrollFollow.h"

namespace ScrollFollow {

bool atBottom(double contentHeight, double scrolled, double viewHeight) {
    return contentHeight - (scrolled + viewHeight) < bottomSlack;
}

} // namespace ScrollFollow
