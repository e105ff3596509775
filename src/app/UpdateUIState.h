#pragma once

#include "update/AppReleaseManifest.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

// The software update as the panel and the update card show it. The cases
// carry: upToDate the time of the check; available, downloading,
// verifyingAndInstalling and readyToInstall the manifest; downloading its
// progress; readyToInstall the downloaded file; failed the message.
struct UpdateUIState {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString versionText READ versionText)
    Q_PROPERTY(QString releaseNotes READ releaseNotes)
    Q_PROPERTY(double progress MEMBER progress)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(QDateTime checkedAt MEMBER checkedAt)

public:
    enum class Kind { Idle, Checking, UpToDate, Available, Downloading, VerifyingAndInstalling,
                      ReadyToInstall, Failed };
    Q_ENUM(Kind)

    Kind kind = Kind::Idle;
    std::optional<AppReleaseManifest> manifest{};
    double progress = 0.0;
    QString fileURL{};
    QDateTime checkedAt{};
    QString message{};

    static UpdateUIState idle() { return {}; }
    static UpdateUIState checking() { return {.kind = Kind::Checking}; }
    static UpdateUIState upToDate(const QDateTime& at) { return {.kind = Kind::UpToDate, .checkedAt = at}; }
    static UpdateUIState available(const AppReleaseManifest& m) { return {.kind = Kind::Available, .manifest = m}; }
    static UpdateUIState downloading(const AppReleaseManifest& m, double progress) {
        return {.kind = Kind::Downloading, .manifest = m, .progress = progress};
    }
    static UpdateUIState verifyingAndInstalling(const AppReleaseManifest& m) {
        return {.kind = Kind::VerifyingAndInstalling, .manifest = m};
    }
    static UpdateUIState readyToInstall(const AppReleaseManifest& m, const QString& file) {
        return {.kind = Kind::ReadyToInstall, .manifest = m, .fileURL = file};
    }
    static UpdateUIState failed(const QString& message) { return {.kind = Kind::Failed, .message = message}; }

    // The manifest's version text, empty when there is no manifest.
    QString versionText() const;
    QString releaseNotes() const { return manifest ? manifest->releaseNotes : QString(); }

    bool operator==(const UpdateUIState&) const = default;
};

Q_DECLARE_METATYPE(UpdateUIState)
