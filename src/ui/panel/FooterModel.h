#pragma once

#include "ui/panel/PartFollower.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class BackendSettings;
class ExportController;
class LanguageModel;
class LiveIntake;
class LiveSession;
class OllamaController;
class WindowController;

// The panel's footer: the engine and AI status chip, the export menu and the
// start/stop button (or "回到实时" while a saved session is shown). Follows
// the parts it was made with.
class FooterModel : public PartFollower {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the panel controller")

    Q_PROPERTY(QString engineStatus READ engineStatus NOTIFY changed)
    // The same on two lines, where the footer has no room for one.
    Q_PROPERTY(QString engineStatusLines READ engineStatusLines NOTIFY changed)
    Q_PROPERTY(bool llmReady READ llmReady NOTIFY changed)
    // The recogniser keeps failing: the chip shows it and leads to the
    // audio settings instead of the AI ones.
    Q_PROPERTY(bool recognizerFailing READ recognizerFailing NOTIFY changed)
    Q_PROPERTY(QString chipToolTip READ chipToolTip NOTIFY changed)
    Q_PROPERTY(bool exportMenuShown READ exportMenuShown NOTIFY changed)
    Q_PROPERTY(bool exportMenuEnabled READ exportMenuEnabled NOTIFY changed)
    Q_PROPERTY(QString startStopTitle READ startStopTitle NOTIFY changed)
    // "spinner", "stop", "mic", or empty for "回到实时".
    Q_PROPERTY(QString startStopLeading READ startStopLeading NOTIFY changed)
    Q_PROPERTY(bool stopTint READ stopTint NOTIFY changed)
    // The button's tint: red while it stops, none (the style's blue) else.
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    Q_PROPERTY(bool returnsToLive READ returnsToLive NOTIFY changed)
    Q_PROPERTY(bool shortcutActive READ shortcutActive NOTIFY changed)

public:
    struct Parts {
        LiveSession* session = nullptr;
        LiveIntake* live = nullptr;
        LanguageModel* languageModel = nullptr;
        BackendSettings* backends = nullptr;
        OllamaController* ollama = nullptr;
        ExportController* exports = nullptr;
        WindowController* windows = nullptr;
    };

    explicit FooterModel(const Parts& parts, QObject* parent = nullptr);

    QString engineStatus() const { return shown_.engineStatus; }
    QString engineStatusLines() const;
    bool llmReady() const { return shown_.llmReady; }
    bool recognizerFailing() const { return shown_.recognizerFailing; }
    QString chipToolTip() const;
    bool exportMenuShown() const { return shown_.exportMenuShown; }
    bool exportMenuEnabled() const { return shown_.exportMenuEnabled; }
    QString startStopTitle() const { return shown_.startStopTitle; }
    QString startStopLeading() const { return shown_.startStopLeading; }
    bool stopTint() const { return shown_.stopTint; }
    QColor tint() const;
    bool returnsToLive() const { return shown_.returnsToLive; }
    bool shortcutActive() const { return shown_.shortcutActive; }

    // The big button: starts or stops a session, or goes back to live mode.
    Q_INVOKABLE void pressStartStop();
    // Ctrl+R: the same as the button, but only in its start/stop form.
    Q_INVOKABLE void startStopShortcut();
    Q_INVOKABLE void openAISettings();
    // The chip: the AI settings, or the audio ones while the recogniser fails.
    Q_INVOKABLE void pressChip();

private:
    struct Shown {
        QString engineStatus;
        bool llmReady = false;
        bool recognizerFailing = false;
        bool exportMenuShown = false;
        bool exportMenuEnabled = false;
        QString startStopTitle;
        QString startStopLeading;
        bool stopTint = false;
        bool returnsToLive = false;
        bool shortcutActive = false;
        bool operator==(const Shown&) const = default;
    };

    void refresh() override;

    QPointer<LiveSession> session_;
    QPointer<LiveIntake> live_;
    QPointer<LanguageModel> languageModel_;
    QPointer<BackendSettings> backends_;
    QPointer<OllamaController> ollama_;
    QPointer<ExportController> exports_;
    QPointer<WindowController> windows_;
    Shown shown_;
};
