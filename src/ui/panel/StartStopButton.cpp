/*
 * Chooses the button's title, icon, tint and shortcut from the session phase, with history viewing
 * overriding every phase.
 */
#include "ui/panel/StartStopButton.h"

StartStopButton StartStopButton::of(StateEnums::Phase phase, bool viewingHistory) {
    using Phase = StateEnums::Phase;
    // Tested first, so even a running session offers the way back instead of a stop while history
    // is shown.
    if (viewingHistory) {
        return {.title = QStringLiteral("回到实时"), .returnsToLive = true};
    }
    switch (phase) {
    case Phase::Starting:
        // Pressing it during start-up stops the start.
        return {.title = QStringLiteral("停止"),
                .leading = Leading::Spinner,
                .stopTint = true,
                .shortcutActive = true};
    case Phase::Running:
        return {.title = QStringLiteral("停止"),
                .leading = Leading::StopIcon,
                .stopTint = true,
                .shortcutActive = true};
    case Phase::Idle:
    case Phase::NeedsPermission:
    case Phase::Failed:
        // Phases without a session under way share the start button below.
        break;
    }
    return {
        .title = QStringLiteral("开始转写"), .leading = Leading::MicIcon, .shortcutActive = true};
}
