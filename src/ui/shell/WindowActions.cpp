#include "ui/shell/WindowActions.h"

#include "app/DesktopPort.h"
#include "ui/components/HelpManual.h"

#include <QKeySequence>
#include <QVariantMap>

WindowActions::WindowActions(AppState& state, Hooks hooks, QObject* parent)
    : QObject(parent), state_(&state), hooks_(std::move(hooks)) {}

std::vector<WindowActions::Shortcut> WindowActions::shortcutTable() {
    return {
        {QStringLiteral("Ctrl+,"), Command::OpenSettings},
        {QStringLiteral("Ctrl+W"), Command::CloseWindow},
        {QStringLiteral("Ctrl+Q"), Command::Quit},
        {QStringLiteral("Ctrl+?"), Command::OpenManual},
        // The desktop's own help key as well.
        {QStringLiteral("F1"), Command::OpenManual},
    };
}

std::vector<WindowActions::TrayRow> WindowActions::trayRows(bool manualAvailable) {
    return {
        {QStringLiteral("打开面板"), {}, Command::ShowPanel},
        {{}, {}, Command::ShowPanel, true},
        {QStringLiteral("设置…"), QStringLiteral("Ctrl+,"), Command::OpenSettings},
        {QStringLiteral("检查更新…"), {}, Command::CheckForUpdates},
        {HelpManual::entryTitle(QStringLiteral("Quillmere 使用手册…"), manualAvailable),
         QStringLiteral("F1"), Command::OpenManual, false, manualAvailable},
        {{}, {}, Command::Quit, true},
        {QStringLiteral("退出 Quillmere"), QStringLiteral("Ctrl+Q"), Command::Quit},
    };
}

QVariantList WindowActions::shortcuts() {
    QVariantList list;
    for (const Shortcut& shortcut : shortcutTable()) {
        list.push_back(QVariantMap{{QStringLiteral("sequence"), shortcut.sequence},
                                   {QStringLiteral("command"), int(shortcut.command)}});
    }
    return list;
}

QUrl WindowActions::manualURL(const QUrl& base) {
    return HelpManual::url(base);
}

void WindowActions::run(Command command, QWindow* window) {
    if (!state_) {
        return;
    }
    switch (command) {
    case Command::ShowPanel:
        if (hooks_.showPanel) {
            hooks_.showPanel();
        }
        break;
    case Command::OpenSettings:
        state_->openSettings(AppState::SettingsTab::Audio);
        break;
    case Command::CheckForUpdates:
        (void)state_->checkForUpdates(true, true);
        break;
    case Command::OpenManual:
        // Without a manual the keys open nothing, like its disabled rows.
        if (const auto& desktop = state_->environment().desktop; desktop && HelpManual::url()) {
            desktop->open(*HelpManual::url());
        }
        break;
    case Command::CloseWindow:
        if (hooks_.closeWindow && window != nullptr) {
            hooks_.closeWindow(window);
        }
        break;
    case Command::Quit:
        state_->handleTermination();
        if (hooks_.quit) {
            hooks_.quit();
        }
        break;
    }
}
