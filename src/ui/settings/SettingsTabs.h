#pragma once

#include "app/AppState.h"

#include <QString>

#include <span>

// The settings window's four tabs in sidebar order, with the names that
// title the window.
namespace SettingsTabs {

struct Info {
    AppState::SettingsTab tab;
    const char* name;     // UTF-8
    const char* subtitle; // UTF-8
    const char* icon;     // a name of the icon table
};

std::span<const Info> all();
const Info& info(AppState::SettingsTab tab);
QString name(AppState::SettingsTab tab);
// "Quillmere 设置 — " and the tab's name.
QString windowTitle(AppState::SettingsTab tab);

} // namespace SettingsTabs
