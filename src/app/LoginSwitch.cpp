/*
 * Copies the login item's answer into launchAtLogin at construction and after each toggle.
 */
#include "app/LoginSwitch.h"

#include "app/LoginItem.h"

LoginSwitch::LoginSwitch(std::shared_ptr<LoginItem> item, Hooks hooks, QObject* parent)
    : QObject(parent), item_(std::move(item)), hooks_(std::move(hooks)) {
    assignLaunchAtLogin(item_ && item_->isEnabled());
}

LoginSwitch::~LoginSwitch() = default;

void LoginSwitch::toggle() {
    if (!item_) {
        return;
    }
    // Negates the item's current answer, not launchAtLogin, which may be out of date by now.
    if (auto changed = item_->setEnabled(!item_->isEnabled()); !changed) {
        hooks_.showNotice(QStringLiteral("开机自启设置失败：") + changed.error());
    }
    assignLaunchAtLogin(item_->isEnabled());
}
