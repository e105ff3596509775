#pragma once

#include "app/AudioSource.h"
#include "app/StateEnums.h"
#include "audio/AudioInputDevice.h"
#include "ui/panel/PanelCommand.h"

#include <QString>

#include <optional>
#include <vector>

class LoginSwitch;
class UpdateController;
class WindowController;

// The rows of the panel's menus: the toolbar's more menu, the source and
// language pickers and the footer's export menu. Each is built afresh when
// its menu opens, so titles and check marks show the state of that moment.
namespace PanelMenus {

struct Entry {
    QString title{};
    bool isChecked = false;
    bool isSeparator = false;
    PanelCommand command{};
    bool isEnabled = true;
    // A choice or a setting shown with its check mark, checked or not.
    bool isCheckable = false;

    static Entry separator() { return {.isSeparator = true}; }
    bool operator==(const Entry&) const = default;
};

struct MoreFacts {
    StateEnums::WindowMode windowMode = StateEnums::WindowMode::Popover;
    bool launchAtLogin = false;
    // No tray on this desktop: the tray's popup is not offered.
    bool trayMissing = false;
    // The version text of the update waiting to be installed, if any.
    std::optional<QString> pendingVersion{};
    // Whether the build names a service with an online manual.
    bool manualAvailable = true;
    // A check can start now: an update address is set and nothing of the
    // update runs; the general tab's check button follows the same.
    bool updateCheckAvailable = true;
};

MoreFacts moreFactsOf(const WindowController& windows, const LoginSwitch& login,
                      const UpdateController& update);

std::vector<Entry> more(const MoreFacts& facts);
// "检查更新…", or "发现新版本 v2.0.0…" while an update is pending.
QString updateMenuTitle(const std::optional<QString>& pendingVersion);
// A pending update is shown in the settings' general tab; otherwise a check
// runs (it opens that tab itself), when one can.
PanelCommand updateMenuCommand(const std::optional<QString>& pendingVersion);
bool updateMenuEnabled(const MoreFacts& facts);
// The same rule on the updater's state of the moment: the tray menu's
// "检查更新…" is greyed out exactly where the more menu's entry is.
bool updateMenuEnabled(const UpdateController& update);

std::vector<Entry> source(const AudioSource& current, const std::vector<AudioInputDevice>& devices);
std::vector<Entry> language(StateEnums::AudioLanguage current);
std::vector<Entry> exportMenu();

} // namespace PanelMenus
