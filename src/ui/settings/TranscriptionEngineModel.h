#pragma once

#include "app/BackendSettings.h"
#include "app/ConnectionTests.h"
#include "app/LiveSession.h"
#include "app/OfflineModelController.h"
#include "app/RemoteASRPresets.h"
#include "app/WindowController.h"
#include "ui/settings/PartBoundModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <span>

// What the audio tab's engine card shows and does: the two engine cards, the
// offline model's panel (downloading, ready or missing) and the remote
// endpoint form with its presets and connection test. Everything is read
// from the parts it is handed; the download, the clean-up and the test are
// their work, shown here through the fields they update.
class TranscriptionEngineModel : public PartBoundModel {
    Q_OBJECT
    QML_ELEMENT
    // The engine chosen and the remote endpoint; its connection test; the
    // offline model; the capture a submitted field restarts; the panel that
    // asks for the remote form.
    Q_PROPERTY(BackendSettings* backends READ backends WRITE setBackends NOTIFY backendsChanged)
    Q_PROPERTY(ConnectionTests* connectionTests READ connectionTests WRITE setConnectionTests NOTIFY
                   connectionTestsChanged)
    Q_PROPERTY(OfflineModelController* offlineModel READ offlineModel WRITE setOfflineModel NOTIFY
                   offlineModelChanged)
    Q_PROPERTY(LiveSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(WindowController* windows READ windows WRITE setWindows NOTIFY windowsChanged)
    // Each card: engine, title, badge, caption.
    Q_PROPERTY(QVariantList engineCards READ engineCards NOTIFY changed)
    Q_PROPERTY(ModelPanel modelPanel READ modelPanel NOTIFY changed)
    Q_PROPERTY(QString downloadStatusText READ downloadStatusText NOTIFY changed)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY changed)
    Q_PROPERTY(QString readyTitle READ readyTitle NOTIFY changed)
    Q_PROPERTY(bool showsCleanUp READ showsCleanUp NOTIFY changed)
    // Why the last download failed, while the failed panel shows.
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    // Each preset: title, url, model.
    Q_PROPERTY(QVariantList remotePresets READ remotePresets CONSTANT)
    Q_PROPERTY(QString defaultRemoteURL READ defaultRemoteURL CONSTANT)
    // visible, text, icon, tone (see ConnectionTestLine).
    Q_PROPERTY(QVariantMap testLine READ testLine NOTIFY changed)
    // Whether the key field shows the key in clear; hidden each time the
    // tab is shown.
    Q_PROPERTY(bool revealKey READ revealKey WRITE setRevealKey NOTIFY revealKeyChanged)
    Q_PROPERTY(QString eyeIcon READ eyeIcon NOTIFY revealKeyChanged)
    Q_PROPERTY(QString eyeToolTip READ eyeToolTip NOTIFY revealKeyChanged)

public:
    // Failed: the model is missing and the last download failed; it says why
    // and offers to try again.
    enum class ModelPanel { Downloading, Ready, Missing, Failed };
    Q_ENUM(ModelPanel)

    using RemotePreset = RemoteASRPresets::Preset;

    explicit TranscriptionEngineModel(QObject* parent = nullptr);
    ~TranscriptionEngineModel() override { finishKeyEdit(); }

    BackendSettings* backends() const { return backends_; }
    void setBackends(BackendSettings* backends);
    Q_SIGNAL void backendsChanged();
    ConnectionTests* connectionTests() const { return connectionTests_; }
    void setConnectionTests(ConnectionTests* connectionTests);
    Q_SIGNAL void connectionTestsChanged();
    OfflineModelController* offlineModel() const { return offlineModel_; }
    void setOfflineModel(OfflineModelController* offlineModel);
    Q_SIGNAL void offlineModelChanged();
    LiveSession* session() const { return session_; }
    void setSession(LiveSession* session);
    Q_SIGNAL void sessionChanged();
    WindowController* windows() const { return windows_; }
    void setWindows(WindowController* windows);
    Q_SIGNAL void windowsChanged();

    QVariantList engineCards() const;
    ModelPanel modelPanel() const;
    QString downloadStatusText() const;
    double downloadProgress() const;
    QString readyTitle() const;
    bool showsCleanUp() const;
    QString failureText() const;
    static std::span<const RemotePreset> remotePresetTable();
    static QVariantList remotePresets();
    static QString defaultRemoteURL();
    QVariantMap testLine() const;
    bool revealKey() const { return revealKey_; }
    void setRevealKey(bool reveal);
    Q_SIGNAL void revealKeyChanged();
    QString eyeIcon() const;
    QString eyeToolTip() const;

    // Also when it is already the engine (the settings ignore that).
    Q_INVOKABLE void selectEngine(StateEnums::ASRBackend engine);
    // From the settings no session is started once the model is in place.
    Q_INVOKABLE void downloadModel();
    Q_INVOKABLE void cancelDownload();
    Q_INVOKABLE void deleteDownloadedModel();

    // Every edit of the three fields goes to the settings as typed; the key
    // goes to the vault once its editing ends (the field left, Return, the
    // tab or window closed). Return in a field restarts a running session
    // so the new endpoint takes effect.
    Q_INVOKABLE void editURL(const QString& text);
    Q_INVOKABLE void editModel(const QString& text);
    Q_INVOKABLE void editKey(const QString& text);
    Q_INVOKABLE void finishKeyEdit();
    // The remote engine's form was asked for (the panel's "改用云端语音接口"):
    // true once, for the view that shows it to bring it into view with the
    // keyboard in its first empty field; the signal says so while the view
    // shows already.
    Q_INVOKABLE bool takeRemoteFormRequest();
    Q_SIGNAL void remoteFormRequested();
    Q_INVOKABLE void submitField();
    Q_INVOKABLE void applyPreset(int index);
    Q_INVOKABLE void testConnection();

    // The rules.
    static ModelPanel modelPanelFor(bool downloading, bool installed, bool failed = false);
    static QString localEngineBadge(bool installed);
    static QString readyTitle(bool bundled);
    static bool showsCleanUp(bool userDownloaded, bool bundled);
    static QString downloadStatusText(const std::optional<QString>& status);
    static double downloadProgress(const std::optional<double>& progress);

private:
    void follow() override;

    QPointer<BackendSettings> backends_;
    QPointer<ConnectionTests> connectionTests_;
    QPointer<OfflineModelController> offlineModel_;
    QPointer<LiveSession> session_;
    QPointer<WindowController> windows_;
    bool revealKey_ = false;
};
