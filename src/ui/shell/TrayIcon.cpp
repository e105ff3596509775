#include "ui/shell/TrayIcon.h"

#include "app/LiveSession.h"
#include "ui/components/Appearance.h"
#include "ui/shell/StatusGlyph.h"
#include "ui/shell/WindowActions.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

bool TrayIcon::available() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QSystemTrayIcon::isSystemTrayAvailable();
}

TrayIcon::TrayIcon(LiveSession& session, WindowActions& actions, std::function<void()> onClick,
                   QObject* parent)
    : QObject(parent), session_(&session), menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>()) {
    QMenu* submenu = nullptr;
    for (const WindowActions::TrayRow& row : actions.currentTrayRows()) {
        // Rows of one submenu come together; the first of them makes it.
        if (row.menu.isEmpty()) {
            submenu = nullptr;
        } else if (submenu == nullptr || submenu->title() != row.menu) {
            submenu = menu_->addMenu(row.menu);
        }
        QMenu* into = submenu != nullptr ? submenu : menu_.get();
        if (row.isSeparator) {
            rowActions_.push_back(into->addSeparator());
            continue;
        }
        QAction* action = into->addAction(row.title);
        rowActions_.push_back(action);
        action->setEnabled(row.isEnabled);
        if (!row.shortcutText.isEmpty()) {
            // Shown as a reminder; the keys work in the program's windows.
            action->setShortcut(QKeySequence(row.shortcutText));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        const auto command = row.command;
        connect(action, &QAction::triggered, &actions, [&actions, command] { actions.run(command); });
    }
    // Which rows can be chosen is read when the menu opens, as the panel's
    // menus read theirs.
    connect(menu_.get(), &QMenu::aboutToShow, this, [this, &actions] { refreshRows(actions); });
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [onClick = std::move(onClick)](QSystemTrayIcon::ActivationReason reason) {
                // Two quick clicks arrive as a click and a double click; each
                // is a click of its own (open, then close).
                const bool click = reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick;
                if (click && onClick) {
                    onClick();
                }
            });
    // The glyph is redrawn after the phase has been stored, never from
    // inside the change.
    connect(&session, &LiveSession::phaseChanged, this, &TrayIcon::refreshGlyph, Qt::QueuedConnection);
    connect(&Appearance::instance(), &Appearance::schemeChanged, this, &TrayIcon::refreshGlyph);
    refreshGlyph();
    icon_->show();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::refreshRows(const WindowActions& actions) {
    const auto rows = actions.currentTrayRows();
    for (std::size_t i = 0; i < rows.size() && i < rowActions_.size(); ++i) {
        if (rowActions_[i]) {
            rowActions_[i]->setEnabled(rows[i].isEnabled);
        }
    }
}

QMenu* TrayIcon::menu() const {
    return menu_.get();
}

QRect TrayIcon::geometry() const {
    return icon_->geometry();
}

void TrayIcon::refreshGlyph() {
    if (!session_) {
        return;
    }
    const bool running = session_->phase() == StateEnums::Phase::Running;
    icon_->setIcon(StatusGlyph::icon(running, Appearance::instance().isDark()));
    icon_->setToolTip(StatusGlyph::accessibleText(running));
}
