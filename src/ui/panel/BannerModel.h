#pragma once

#include "ui/panel/PartFollower.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class BackendSettings;
class ExportController;
class LineEditing;
class LiveIntake;
class LiveSession;
class OfflineModelController;
class UpdateController;
class WindowController;

// The banner stack as the panel draws it: which slots show, in order, what
// each says, and what its controls do. Keeps nothing of its own; it follows
// the parts it was made with.
class BannerModel : public PartFollower {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the panel controller")

    // Names of the visible slots, top to bottom (see BannerSlots::name).
    Q_PROPERTY(QStringList slotNames READ slotNames NOTIFY changed)
    Q_PROPERTY(bool modelDownloading READ modelDownloading NOTIFY changed)
    Q_PROPERTY(QString modelStatus READ modelStatus NOTIFY changed)
    Q_PROPERTY(double modelProgress READ modelProgress NOTIFY changed)
    Q_PROPERTY(QString modelButtonTitle READ modelButtonTitle NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    // The technical text behind the notice, shown on demand: libcurl's words
    // while the notice tells of the model download's failure; else empty.
    Q_PROPERTY(QString noticeDetail READ noticeDetail NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The failure is the recognition engine's: the band offers its settings.
    Q_PROPERTY(bool errorOpensSettings READ errorOpensSettings NOTIFY changed)
    Q_PROPERTY(QString recognizerFailureText READ recognizerFailureText NOTIFY changed)
    // The band tells only of speech lost earlier: the user may close it.
    Q_PROPERTY(bool recognizerNewsDismissable READ recognizerNewsDismissable NOTIFY changed)
    Q_PROPERTY(QString engineSettingsTitle READ engineSettingsTitle CONSTANT)
    Q_PROPERTY(QString suggestionText READ suggestionText NOTIFY changed)
    Q_PROPERTY(QString historyReviewTitle READ historyReviewTitle NOTIFY changed)
    Q_PROPERTY(QString exportProgressText READ exportProgressText NOTIFY changed)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY changed)
    Q_PROPERTY(QString screenPermissionMessage READ screenPermissionMessage CONSTANT)
    Q_PROPERTY(QString micPermissionMessage READ micPermissionMessage CONSTANT)
    Q_PROPERTY(QString modelPromptText READ modelPromptText CONSTANT)

public:
    struct Parts {
        LiveSession* session = nullptr;
        LiveIntake* live = nullptr;
        BackendSettings* backends = nullptr;
        LineEditing* editing = nullptr;
        OfflineModelController* offlineModel = nullptr;
        UpdateController* update = nullptr;
        ExportController* exports = nullptr;
        WindowController* windows = nullptr;
    };

    explicit BannerModel(const Parts& parts, QObject* parent = nullptr);

    QStringList slotNames() const { return shown_.slotNames; }
    bool modelDownloading() const { return shown_.modelDownloading; }
    QString modelStatus() const { return shown_.modelStatus; }
    double modelProgress() const { return shown_.modelProgress; }
    QString modelButtonTitle() const { return shown_.modelButtonTitle; }
    QString noticeText() const { return shown_.noticeText; }
    QString noticeDetail() const { return shown_.noticeDetail; }
    QString errorText() const { return shown_.errorText; }
    bool errorOpensSettings() const { return shown_.errorOpensSettings; }
    QString recognizerFailureText() const { return shown_.recognizerFailureText; }
    bool recognizerNewsDismissable() const { return shown_.recognizerNewsDismissable; }
    static QString engineSettingsTitle();
    QString suggestionText() const { return shown_.suggestionText; }
    QString historyReviewTitle() const { return shown_.historyReviewTitle; }
    QString exportProgressText() const { return shown_.exportProgressText; }
    QString updateTitle() const { return shown_.updateTitle; }
    static QString screenPermissionMessage();
    static QString micPermissionMessage();
    static QString modelPromptText();

    // Permission banners.
    Q_INVOKABLE void grantScreenRecording();
    // Asks for the microphone; granted, the banner goes and a session
    // starts; refused, a notice says where to turn it on and the banner stays.
    Q_INVOKABLE void grantMicrophone();
    // Model card.
    Q_INVOKABLE void downloadModel();
    Q_INVOKABLE void cancelModelDownload();
    // Chooses the remote engine and opens the audio settings on its form,
    // with the keyboard in its first empty field.
    Q_INVOKABLE void useRemoteEngine();
    // Error and recogniser bands: the audio settings, where the engine and
    // its address are set.
    Q_INVOKABLE void openEngineSettings();
    Q_INVOKABLE void dismissLostSpeech();
    // Update band.
    Q_INVOKABLE void viewUpdate();
    Q_INVOKABLE void dismissUpdate();
    // Notice, undo and suggestion.
    Q_INVOKABLE void dismissNotice();
    Q_INVOKABLE void undoDelete();
    Q_INVOKABLE void dismissUndo();
    Q_INVOKABLE void acceptSuggestion();
    Q_INVOKABLE void dismissSuggestion();
    // History review and export progress.
    Q_INVOKABLE void closeHistory();
    Q_INVOKABLE void skipSummary();
    Q_INVOKABLE void cancelExport();

private:
    struct Shown {
        QStringList slotNames;
        bool modelDownloading = false;
        QString modelStatus;
        double modelProgress = 0;
        QString modelButtonTitle;
        QString noticeText;
        QString noticeDetail;
        QString errorText;
        bool errorOpensSettings = false;
        QString recognizerFailureText;
        bool recognizerNewsDismissable = false;
        QString suggestionText;
        QString historyReviewTitle;
        QString exportProgressText;
        QString updateTitle;
        bool operator==(const Shown&) const = default;
    };

    void refresh() override;
    // Every part the banners are read from is there (none went before the
    // model).
    bool complete() const;

    QPointer<LiveSession> session_;
    QPointer<LiveIntake> live_;
    QPointer<BackendSettings> backends_;
    QPointer<LineEditing> editing_;
    QPointer<OfflineModelController> offlineModel_;
    QPointer<UpdateController> update_;
    QPointer<ExportController> exports_;
    QPointer<WindowController> windows_;
    Shown shown_;
};
