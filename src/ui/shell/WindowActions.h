#pragma once

#include "app/ViewParts.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

#include <QWindow>

// The program's menu commands: the window shortcuts every window carries
// (Ctrl takes the place of the Command key) and the tray menu's rows.
class WindowActions final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the shell")
    // Each: sequence (a key sequence text or a standard key), action.
    Q_PROPERTY(QVariantList shortcuts READ shortcuts CONSTANT)
    // What closing the window while recording asks, where that ends the program.
    Q_PROPERTY(QString quitQuestion READ quitQuestion CONSTANT)
    Q_PROPERTY(QString quitExplanation READ quitExplanation CONSTANT)
    Q_PROPERTY(QString keepRecordingTitle READ keepRecordingTitle CONSTANT)
    Q_PROPERTY(QString stopAndQuitTitle READ stopAndQuitTitle CONSTANT)

public:
    enum class Command {
        ShowPanel,
        OpenSettings,
        CheckForUpdates,
        OpenManual,
        CloseWindow,
        Quit,
        // The edit menu's: they act on the text field that has the focus in
        // the program's window last used.
        Undo,
        Redo,
        Cut,
        Copy,
        Paste,
        SelectAll,
    };
    Q_ENUM(Command)

    struct Shortcut {
        QString sequence;
        Command command;
    };
    struct TrayRow {
        QString title;       // empty for a separator
        QString shortcutText; // shown beside the title; empty for none
        Command command;
        bool isSeparator = false;
        bool isEnabled = true;
        QString menu{}; // the submenu the row sits in; empty for the menu itself
    };

    // `closeWindow` closes a given window the way its kind wants (the popup
    // hides, the others close as if by their close button); `showPanel` runs
    // what a tray click runs; `quit` ends the program.
    struct Hooks {
        std::function<void(QWindow*)> closeWindow;
        std::function<void()> showPanel;
        std::function<void()> quit;
    };

    // Acts on the session, the windows, the updates, the desktop opener and
    // the edits of `parts`.
    WindowActions(ViewParts parts, Hooks hooks, QObject* parent = nullptr);

    static std::vector<Shortcut> shortcutTable();
    // The manual's row is disabled, and says why, when there is no manual;
    // the update check's, where no check can run (the panel's more menu
    // greys its entry by the same rule).
    static std::vector<TrayRow> trayRows(bool manualAvailable, bool updateCheckEnabled);
    // The rows as the state stands now, for a tray menu about to show.
    std::vector<TrayRow> currentTrayRows() const;
    static QVariantList shortcuts();
    // The help manual: the service's base address with "manual.html" added
    // as a last path segment.
    static QUrl manualURL(const QUrl& base);

    void run(Command command, QWindow* window = nullptr);
    // The edit commands' target: the focused item of `window`, else of the
    // program's window that last had the focus while it still shows.
    QObject* editTarget(QWindow* window) const;
    Q_INVOKABLE void trigger(int command, QWindow* window) { run(Command(command), window); }

    static QString quitQuestion();
    static QString quitExplanation();
    static QString keepRecordingTitle();
    static QString stopAndQuitTitle();
    // Stops the session, waits while its last speech is recognised (as long
    // as a stop lets it take), then quits.
    Q_INVOKABLE void stopAndQuit();

private:
    ViewParts parts_;
    Hooks hooks_;
    QPointer<QWindow> lastFocusWindow_;
    bool quitting_ = false;
};
