#pragma once

#include "app/StateEnums.h"

#include <QString>

// The footer's one large button: start or stop transcription, or, while a
// saved session is shown, go back to live mode. Ctrl+R presses it only in
// its start/stop form.
struct StartStopButton {
    enum class Leading { None, Spinner, StopIcon, MicIcon };

    QString title{};
    Leading leading = Leading::None;
    // Red while a session is starting or running, the style's blue otherwise.
    bool stopTint = false;
    // Goes back to live mode instead of toggling the capture.
    bool returnsToLive = false;
    bool shortcutActive = false;

    static StartStopButton of(StateEnums::Phase phase, bool viewingHistory);

    bool operator==(const StartStopButton&) const = default;
};
