#pragma once

#include "app/AppStateFields.h"
#include "app/StateField.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class PanelWindowController;
class SettingsWindowHost;

// Where the panel lives (the tray's popup, a window, a window on top of the
// others) and which settings tab shows. The windows themselves are the
// shell's; this part asks for them on first use. Owned by the application
// state; main thread only.
class WindowController final : public QObject {
    Q_OBJECT
    QM_READONLY_PROPERTY(AppStateFields::SettingsTab, activeSettingsTab, ActiveSettingsTab)
    QM_READONLY_PROPERTY(AppStateFields::WindowMode, windowMode, WindowMode)
    QM_READONLY_PROPERTY(bool, detachedAlwaysOnTop, DetachedAlwaysOnTop)
    // The desktop has no tray: nothing would bring a hidden popup back, so
    // the panel stays in its detached window.
    QM_READONLY_PROPERTY(bool, trayMissing, TrayMissing)

public:
    using WindowMode = AppStateFields::WindowMode;
    using SettingsTab = AppStateFields::SettingsTab;

    // What the windows need of the rest of the program.
    struct Hooks {
        // The shell's windows; none where there is no shell (a state run
        // headless), and the modes are then kept with nothing to show.
        std::function<std::unique_ptr<PanelWindowController>()> makePanelController;
        std::function<std::unique_ptr<SettingsWindowHost>()> makeWindowManager;
        // The settings are about to show: what they display is read again.
        std::function<void()> settingsOpening;
    };

    explicit WindowController(Hooks hooks, QObject* parent = nullptr);
    ~WindowController() override;

    void setWindowMode(WindowMode mode);
    Q_INVOKABLE void toggleDetachedWindow();
    // The user closed the detached window: the panel goes back to the tray.
    void panelDidClose();
    void openSettings(SettingsTab tab);
    // A part of a tab the settings show with the keyboard in it: the
    // remote speech engine's form, its first empty field focused.
    enum class SettingsSection { None, RemoteEngine };
    Q_ENUM(SettingsSection)
    void openSettings(SettingsTab tab, SettingsSection section);
    // The section asked for with the last opening, once: the tab's view
    // takes it when it shows, or when the request signal comes while it
    // shows already.
    Q_INVOKABLE int takeSettingsSection() {
        return int(std::exchange(settingsSection_, SettingsSection::None));
    }
    Q_SIGNAL void settingsSectionRequested();
    // The settings window switched tabs.
    void selectSettingsTab(SettingsTab tab) { assignActiveSettingsTab(tab); }
    // Set once by the shell when it finds no tray: a panel in the popup
    // comes out into its window.
    void setTrayMissing();
    PanelWindowController& ensurePanelController();
    SettingsWindowHost& ensureWindowManager();
    PanelWindowController* panelController() const { return panelController_.get(); }
    SettingsWindowHost* windowManager() const { return windowManager_.get(); }
    // Installed by the shell: closes a shown popup and returns its top-left
    // point (none when it was not shown), and shows the popup.
    std::function<std::optional<QPoint>()> popoverDismissHandler;
    std::function<void()> popoverShowHandler;

private:
    friend class AppStateTestAccess;

    const Hooks hooks_;
    SettingsSection settingsSection_ = SettingsSection::None;
    std::unique_ptr<PanelWindowController> panelController_;
    std::unique_ptr<SettingsWindowHost> windowManager_;
};
