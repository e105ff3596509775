#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

// What the permission banners offer. Linux asks no consent for the sound
// server, so the "settings" to open are the desktop's sound settings, where
// a muted or missing input or a stopped recording shows. The banners' restart
// is their panel's.
class PermissionHelpers final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Pane { Microphone, SystemAudio };

    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };

    static PermissionHelpers* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // The first sound-settings program found on PATH (by `find`, which
    // answers a program's full path or nothing), opened on the pane.
    static std::optional<Command> soundSettings(Pane pane,
                                                const std::function<QString(const QString&)>& find);

    // Nothing is reported when no program is found or it fails to start.
    Q_INVOKABLE static void openMicrophoneSettings();
    Q_INVOKABLE static void openScreenCaptureSettings();

private:
    explicit PermissionHelpers(QObject* parent = nullptr) : QObject(parent) {}
    static void open(Pane pane);
};
