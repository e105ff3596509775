#pragma once

#include "app/StateField.h"
#include "app/TaskHandle.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>

// The local Ollama daemon: whether it answers and which models it has, and
// pulling a model with progress and cancel. The model in use is a setting
// of the application state; this part reads it, and asks the state to
// change it when a pull ends or the daemon first shows what it has.
// Owned by the application state; main thread only.
class OllamaController final : public QObject {
    Q_OBJECT
    QM_READONLY_PROPERTY(bool, daemonRunning, DaemonRunning)
    QM_READONLY_PROPERTY(QStringList, installedModels, InstalledModels)
    QM_READONLY_OPTIONAL_PROPERTY(QString, pullStatus, PullStatus)
    QM_READONLY_OPTIONAL_PROPERTY(double, pullProgress, PullProgress)
    // A pull holds its job; cancelling ends it.
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    // What the daemon's status needs of the rest of the program.
    struct Hooks {
        // The notice band.
        std::function<void(const QString&)> showNotice;
        // The model setting: read, and changed (stored with the settings).
        std::function<QString()> selectedModel;
        std::function<void(const QString&)> selectModel;
        // The language-model client is built again from the settings.
        std::function<void()> rebuildClient;
        // A listing just taken says whether the selected model can be used.
        std::function<void(bool usable)> reportAvailability;
        // Fires when the program ends: a listing under way stops.
        std::stop_token quit{};
    };

    OllamaController(QUrl server, Hooks hooks, QObject* parent = nullptr);
    ~OllamaController() override;

    bool isRunning() const { return pullTask_ != nullptr; }
    Q_SIGNAL void runningChanged();

    // Asks the daemon which models it has; the future finishes once the
    // answer is shown. When the user never chose a model, the first
    // suggested one the daemon has is selected (at most once, however many
    // refreshes are in flight).
    QFuture<void> refresh();
    // Pulls `model` (the selected one when none is given); the pulled model
    // is selected once it is there.
    void pull(const std::optional<QString>& model = std::nullopt);
    Q_INVOKABLE void cancelPull();

private:
    friend class AppStateTestAccess;

    void reportPullProgress(const QString& status, std::optional<double> fraction);
    void setPullTask(TaskRef task) { assignTask(*this, pullTask_, std::move(task)); }

    const QUrl server_;
    const Hooks hooks_;
    TaskRef pullTask_;
    // Reports of a pull that ended or was cancelled arrive late and are dropped.
    quint64 pullGeneration_ = 0;
};
