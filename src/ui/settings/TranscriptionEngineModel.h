#pragma once

#include "app/RemoteASRPresets.h"
#include "ui/settings/StateBoundModel.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <span>

// What the audio tab's engine card shows and does: the two engine cards, the
// offline model's panel (downloading, ready or missing) and the remote
// endpoint form with its presets and connection test. Everything is read
// from the state; the download, the clean-up and the test are the state's
// work, shown here through the fields they update.
class TranscriptionEngineModel : public StateBoundModel {
    Q_OBJECT
    QML_ELEMENT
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

    // Also when it is already the engine (the state ignores that).
    Q_INVOKABLE void selectEngine(AppState::ASRBackend engine);
    // From the settings no session is started once the model is in place.
    Q_INVOKABLE void downloadModel();
    Q_INVOKABLE void cancelDownload();
    Q_INVOKABLE void deleteDownloadedModel();

    // Every edit of the three fields goes to the state as typed; the key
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
    void followMore(AppState& state) override;

    bool revealKey_ = false;
};
