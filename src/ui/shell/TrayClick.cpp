/*
 * Decides what a tray click does from plain values, without touching a window itself.
 */
#include "ui/shell/TrayClick.h"

namespace TrayClick {

// With a limit of 400, 399 counts as shown; 400 and -1 don't.
bool popupCountsAsShown(bool popupVisible, qint64 msSinceAutoHide) {
    return popupVisible || (msSinceAutoHide >= 0 && msSinceAutoHide < recentHideMs);
}

Plan route(StateEnums::WindowMode mode, bool popupShown, bool hasDetachedWindow) {
    if (mode == StateEnums::WindowMode::Popover) {
        return popupShown ? Plan{.hidePopup = true} : Plan{.showPopup = true};
    }
    return Plan{.hidePopup = popupShown, .raiseDetached = hasDetachedWindow};
}

} // namespace TrayClick
