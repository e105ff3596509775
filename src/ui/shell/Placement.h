#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the shell's windows go. Rectangles are in screen pixels; `available`
// is the usable area of the screen in question (panels left out).
namespace Placement {

// Space between the tray icon (or the pointer) and the popup.
inline constexpr int popupGap = 4;
// How far a new detached window stays from the screen's top-right corner.
inline constexpr int detachedInset = 16;

// The popup's top-left corner: centred under the tray icon, or above it when
// the icon sits in the lower half of the screen; at the pointer when the
// desktop does not tell where the icon is (an empty rectangle). Always
// clamped into `available`, the top-left corner winning when the popup is
// larger than the screen.
QPoint popupOrigin(const QRect& trayIcon, const QPoint& pointer, const QRect& available, const QSize& size);

// The detached window's top-left frame corner: at the anchor when there is
// one; for a window just made without one, 16 in from the top-right corner
// of `available` (when there is a screen); otherwise none (it stays put).
std::optional<QPoint> detachedOrigin(const std::optional<QPoint>& anchor, bool newlyMade,
                                     const std::optional<QRect>& available, const QSize& frameSize);

// The origin that centres `size` in `available`.
QPoint centred(const QRect& available, const QSize& size);

} // namespace Placement
