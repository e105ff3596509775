#include "app/AppState.h"

#include "app/ShellPort.h"

void AppState::setWindowMode(WindowMode) {}
PanelWindowController& AppState::ensurePanelController() { return *panelController_; }
void AppState::toggleDetachedWindow() {}
void AppState::panelDidClose() {}
void AppState::openSettings(SettingsTab) {}
SettingsWindowHost& AppState::ensureWindowManager() { return *windowManager_; }
