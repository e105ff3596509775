#pragma once

#include "app/AppState.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The general tab's rules: the version line, the three window modes with
// their marks, launch at login, the data folder and the licence text. The
// settings it shows belong to the application state; every change goes
// through one of its operations.
class GeneralTab : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AppState* state READ state WRITE setState NOTIFY stateChanged)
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

    AppState* state() const { return state_; }
    void setState(AppState* state);
    Q_SIGNAL void stateChanged();

    static QString versionLine();
    static QString windowModeTitle(AppState::WindowMode mode);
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
    static QString audioPrivacyNote(AppState::ASRBackend backend, const QString& remoteAddress);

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
    QPointer<AppState> state_;
};
