#pragma once

class QWindow;

// The window-manager hints Qt has no call for, set through EWMH on X11 (and
// XWayland). Elsewhere they do nothing.
namespace X11Hints {

// Apply after the window is shown: window managers read these at map time,
// and Qt writes its own desktop then.

// Above other windows (_NET_WM_STATE_ABOVE), or back at the normal level.
void setAbove(QWindow* window, bool above);
// On every desktop (_NET_WM_DESKTOP = all), or back on the current one.
void setOnAllDesktops(QWindow* window, bool all);

// Hands the keyboard focus to a window of the program's own that the window
// manager does not manage (a menu), so that hiding the window that had it
// does not send the focus out of the program.
void takeInputFocus(QWindow* window);

} // namespace X11Hints
