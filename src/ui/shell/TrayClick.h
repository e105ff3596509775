#pragma once

#include "app/StateEnums.h"

// What a click on the tray icon does, by window mode.
namespace TrayClick {

struct Plan {
    bool hidePopup = false;
    bool showPopup = false;
    bool raiseDetached = false;

    bool operator==(const Plan&) const = default;
};

// A click on the icon first takes the focus from the popup, which hides it
// on deactivation; a click that arrives this soon after such a hide still
// meant "close", not "open again".
inline constexpr int recentHideMs = 400;

// `msSinceAutoHide`: time since the popup last hid itself on deactivation,
// negative when it never did.
bool popupCountsAsShown(bool popupVisible, qint64 msSinceAutoHide);

Plan route(StateEnums::WindowMode mode, bool popupShown, bool hasDetachedWindow);

} // namespace TrayClick
