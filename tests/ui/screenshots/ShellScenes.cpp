// The shell's own scenes: the empty panel in both hosts, the settings frame
// on each tab, and the view kit.
#include "AppStateTestAccess.h"
#include "Screenshots.h"
#include "app/WindowController.h"

namespace {

using Tab = AppState::SettingsTab;

const bool added = Screenshots::add({
    {.name = QStringLiteral("popup"), .window = Screenshots::Window::Popup},
    {.name = QStringLiteral("detached"), .window = Screenshots::Window::Detached},
    // Without a tray the panel has no way back into the tray's popup.
    {.name = QStringLiteral("detached-no-tray"),
     .window = Screenshots::Window::Detached,
     .seed = [](AppState& state) { AppStateTestAccess::setTrayMissing(state, true); }},
    // Closing the window would end a recording: it asks first.
    {.name = QStringLiteral("detached-no-tray-quit-question"),
     .window = Screenshots::Window::Detached,
     .seed =
         [](AppState& state) {
             AppStateTestAccess::setTrayMissing(state, true);
             state.session()->assignPhase(AppState::Phase::Running, AppStateTestAccess::key());
         },
     .prepare =
         [](QQuickWindow& window) { QMetaObject::invokeMethod(&window, "askBeforeQuitting"); }},
    {.name = QStringLiteral("settings-audio"),
     .window = Screenshots::Window::Settings,
     .seed = [](AppState& state) { state.windows()->openSettings(Tab::Audio); }},
    {.name = QStringLiteral("settings-ai"),
     .window = Screenshots::Window::Settings,
     .seed = [](AppState& state) { state.windows()->openSettings(Tab::AI); }},
    {.name = QStringLiteral("settings-domain"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             state.domain()->assignUserTerms({QStringLiteral("Kubernetes"),
                                              QStringLiteral("PostgreSQL: Postgres, PG"),
                                              QStringLiteral("大模型")},
                                             AppStateTestAccess::key());
             state.windows()->openSettings(Tab::Domain);
         }},
    {.name = QStringLiteral("settings-general"),
     .window = Screenshots::Window::Settings,
     .seed = [](AppState& state) { state.windows()->openSettings(Tab::General); }},
    {.name = QStringLiteral("kit"),
     .window = Screenshots::Window::Qml,
     .qml = QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/Gallery/KitGallery.qml")),
     .size = QSize(420, 360)},
});

} // namespace
