#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class LiveSession;
class QAction;
class QMenu;
class QSystemTrayIcon;
class WindowActions;

// The tray icon: the drawn glyph (following the session phase and the
// desktop's appearance), a left click that runs the shell's click routing,
// and a menu with the program's commands (on some desktops the menu is all
// a click on the icon reaches).
class TrayIcon final : public QObject {
    Q_OBJECT

public:
    // Needs a QApplication; false on a desktop without a tray.
    static bool available();

    TrayIcon(LiveSession& session, WindowActions& actions, std::function<void()> onClick, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Where the icon is on screen; empty when the desktop does not say.
    QRect geometry() const;
    // The icon's menu, one action a row of WindowActions::trayRows().
    QMenu* menu() const;

private:
    void refreshGlyph();
    void refreshRows(const WindowActions& actions);

    QPointer<LiveSession> session_;
    std::unique_ptr<QMenu> menu_;
    std::vector<QPointer<QAction>> rowActions_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};
