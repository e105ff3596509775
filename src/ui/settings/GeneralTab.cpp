#include "ui/settings/GeneralTab.h"

#include "app/FieldTables.h"
#include "app/WindowController.h"

#include "app/DesktopPort.h"
#include "data/DataFolder.h"
#include "ui/settings/StateBoundModel.h"
#include "ui/settings/ThirdPartyLicenses.h"

#include <QUrl>
#include <QVariantMap>

namespace {

using WindowMode = AppState::WindowMode;

constexpr WindowMode modeOrder[] = {WindowMode::Popover, WindowMode::Normal, WindowMode::Floating};

} // namespace

void GeneralTab::setState(AppState* state) {
    if (!switchState(state_, state, this)) {
        return;
    }
    if (state_) {
        connect(state_->windows(), &WindowController::windowModeChanged, this,
                &GeneralTab::windowModesChanged);
        connect(state_->windows(), &WindowController::trayMissingChanged, this,
                &GeneralTab::windowModesChanged);
        connect(state_, &AppState::launchAtLoginChanged, this, &GeneralTab::launchAtLoginChanged);
    }
    Q_EMIT stateChanged();
    Q_EMIT windowModesChanged();
    Q_EMIT launchAtLoginChanged();
}

QString GeneralTab::versionLine() {
    return QStringLiteral("版本 ") + AppState::appVersion() +
           QStringLiteral(" · 常驻系统托盘的实时语音伴读、术语解释与结构化纪要工具");
}

QString GeneralTab::windowModeTitle(WindowMode mode) {
    return FieldTables::labelOf(FieldTables::windowModes, mode);
}

QVariantList GeneralTab::windowModes() const {
    const bool trayMissing = state_ && state_->windows()->trayMissing();
    QVariantList list;
    for (const WindowMode mode : modeOrder) {
        list.append(QVariantMap{
            {QStringLiteral("mode"), int(mode)},
            {QStringLiteral("title"), windowModeTitle(mode)},
            {QStringLiteral("selected"), state_ && state_->windows()->windowMode() == mode},
            {QStringLiteral("enabled"), !(mode == WindowMode::Popover && trayMissing)}});
    }
    return list;
}

QString GeneralTab::windowModeNote() const {
    return state_ && state_->windows()->trayMissing()
               ? QStringLiteral("当前桌面没有系统托盘，面板只能在独立窗口或置顶窗口中显示。")
               : QString();
}

bool GeneralTab::launchAtLogin() const {
    return state_ && state_->launchAtLogin();
}

QString GeneralTab::licenceText() {
    return ThirdPartyLicenses::text();
}

void GeneralTab::chooseWindowMode(int mode) {
    // A dimmed option that still gets a tap (a key, a test) changes nothing.
    if (state_ && state_->windows()->trayMissing() && mode == int(WindowMode::Popover)) {
        return;
    }
    for (const WindowMode known : modeOrder) {
        if (state_ && int(known) == mode) {
            state_->windows()->setWindowMode(known);
        }
    }
}

void GeneralTab::toggleLaunchAtLogin() {
    if (state_) {
        state_->setLaunchAtLogin();
    }
    // A refused change leaves the field as it was, so nothing else tells the
    // switch to go back to it.
    Q_EMIT launchAtLoginChanged();
}

void GeneralTab::openDataFolder() {
    // A folder that cannot be made is no reason not to try opening it.
    DataFolder::ensureExists();
    if (state_ && state_->environment().desktop) {
        state_->environment().desktop->open(QUrl::fromLocalFile(DataFolder::path()));
    }
}
