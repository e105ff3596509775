#pragma once

#include "app/BackendSettings.h"
#include "app/DesktopLinks.h"
#include "app/LoginSwitch.h"
#include "app/StateEnums.h"
#include "app/WindowController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The general tab's rules: the version line, the three window modes with
// their marks, launch at login, the data folder and the licence text. The
// settings it shows belong to the parts it is handed; every change goes
// through one of their operations.
class GeneralTab : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The window mode; the speech engine the privacy card names; the login
    // item; the desktop that shows the data folder.
    Q_PROPERTY(WindowController* windows READ windows WRITE setWindows NOTIFY windowsChanged)
    Q_PROPERTY(BackendSettings* backends READ backends WRITE setBackends NOTIFY backendsChanged)
    Q_PROPERTY(LoginSwitch* login READ login WRITE setLogin NOTIFY loginChanged)
    Q_PROPERTY(DesktopLinks* desktop READ desktop WRITE setDesktop NOTIFY desktopChanged)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    // [{mode, title, selected, enabled}] in the order popover, normal,
    // floating; the tray's popup is not offered on a desktop without a tray.
    Q_PROPERTY(QVariantList windowModes READ windowModes NOTIFY windowModesChanged)
    // Why the popup is not offered, while it is not; empty otherwise.
    Q_PROPERTY(QString windowModeNote READ windowModeNote NOTIFY windowModesChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(QString licenceText READ licenceText CONSTANT)
    // The privacy card's statements, [{icon, text}]; the first says where
    // the audio goes with the speech engine chosen now.
    Q_PROPERTY(QVariantList privacyNotes READ privacyNotes NOTIFY privacyNotesChanged)

public:
    explicit GeneralTab(QObject* parent = nullptr) : QObject(parent) {}

    WindowController* windows() const { return windows_; }
    void setWindows(WindowController* windows);
    Q_SIGNAL void windowsChanged();
    BackendSettings* backends() const { return backends_; }
    void setBackends(BackendSettings* backends);
    Q_SIGNAL void backendsChanged();
    LoginSwitch* login() const { return login_; }
    void setLogin(LoginSwitch* login);
    Q_SIGNAL void loginChanged();
    DesktopLinks* desktop() const { return desktop_; }
    void setDesktop(DesktopLinks* desktop);
    Q_SIGNAL void desktopChanged();

    static QString versionLine();
    static QString windowModeTitle(StateEnums::WindowMode mode);
    QVariantList windowModes() const;
    QString windowModeNote() const;
    Q_SIGNAL void windowModesChanged();
    bool launchAtLogin() const;
    Q_SIGNAL void launchAtLoginChanged();
    static QString licenceText();
    QVariantList privacyNotes() const;
    Q_SIGNAL void privacyNotesChanged();
    // Where the audio goes: kept on the machine with the offline engine,
    // sent to the service at `remoteAddress` (its host named) with the
    // remote one.
    static QString audioPrivacyNote(StateEnums::ASRBackend backend, const QString& remoteAddress);

    // Every tap sets the mode, also the one already chosen: that shows the
    // panel again where the mode puts it.
    Q_INVOKABLE void chooseWindowMode(int mode);
    // The switch writes nothing itself: it shows what the login item is
    // afterwards.
    Q_INVOKABLE void toggleLaunchAtLogin();
    // Creates the data folder when it is missing, then shows it in the
    // desktop's file manager.
    Q_INVOKABLE void openDataFolder();

private:
    QPointer<WindowController> windows_;
    QPointer<BackendSettings> backends_;
    QPointer<LoginSwitch> login_;
    QPointer<DesktopLinks> desktop_;
};
