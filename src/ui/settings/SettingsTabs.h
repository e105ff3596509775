#pragma once

#include "app/StateEnums.h"

#include <QString>

#include <span>

// The settings window's four tabs in sidebar order, with the names that
// title the window.
namespace SettingsTabs {

struct Info {
    StateEnums::SettingsTab tab;
    const char* name;     // UTF-8
    const char* subtitle; // UTF-8
    const char* icon;     // a name of the icon table
};

std::span<const Info> all();
const Info& info(StateEnums::SettingsTab tab);
QString name(StateEnums::SettingsTab tab);
// "Quillmere 设置 — " and the tab's name.
QString windowTitle(StateEnums::SettingsTab tab);

} // namespace SettingsTabs
