#pragma once

#include "AppHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

// The screenshot program's scenes. A scene seeds a fresh application state
// (on fakes) and names the window to picture; the program saves
// <name>-light.png and <name>-dark.png into its output folder and fails when
// a picture's size is not the window's. Views add their scenes from a file of
// their own in this folder:
//
//   static const bool added = Screenshots::add({{
//       .name = "panel-transcript",
//       .window = Screenshots::Window::Popup,
//       .seed = [](AppState& state) { state.transcript().append(...); },
//       .prepare = [](QQuickWindow& window) { ... }, // optional
//   }});
namespace Screenshots {

enum class Window {
    Popup,    // the tray popup, 360 × 520
    Detached, // the detached panel window at its first size
    Settings, // the settings window; seed opens it on its tab
    Qml,      // `qml` (a file of this folder's gallery module) in a window of `size`
};

struct Scene {
    QString name;
    Window window = Window::Popup;
    std::function<void(AppState&)> seed{};
    // For Window::Qml: the file and the window's size.
    QUrl qml{};
    QSize size{};
    // Run once the window shows, for what only the window can set up (a
    // pointer resting on a row, a popover opened by its button).
    std::function<void(QQuickWindow&)> prepare{};
    // Run on the state once the window shows, before `prepare`: what the
    // user does with the panel open (a saved session opened from the
    // history), which the panel meets as a change, not as its first state.
    std::function<void(AppState&)> afterShown{};
    // The desktop's default font size in pixels while the scene is built
    // (0: the machine's own), to picture the kit on a larger desktop font.
    qreal desktopFontPixels = 0;
};

bool add(std::vector<Scene> scenes);
const std::vector<Scene>& all();

// For a scene's `prepare`: the first item named `objectName` in the window;
// a key pressed and released as the keyboard would; Tab pressed until the
// item named `objectName` has the focus (false when it never comes).
QQuickItem* named(QQuickWindow& window, const QString& objectName);
void pressKey(QQuickWindow& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool tabTo(QQuickWindow& window, const QString& objectName);

} // namespace Screenshots
