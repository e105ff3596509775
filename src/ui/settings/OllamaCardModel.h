#pragma once

#include "app/BackendSettings.h"
#include "app/OllamaController.h"
#include "ui/settings/ChoiceMenuRow.h"
#include "ui/settings/PartBoundModel.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

// What the AI tab's Ollama card shows and does: the server's status, the
// model chooser (a menu of installed models, or a field when there are
// none), the pull and download area and the way back to the cloud. The
// status refresh, the pulls and the test are the state's work; the card
// shows the fields they update.
class OllamaCardModel : public PartBoundModel {
    Q_OBJECT
    QML_ELEMENT
    // The stored model name; the server's status, models and pulls.
    Q_PROPERTY(BackendSettings* backends READ backends WRITE setBackends NOTIFY backendsChanged)
    Q_PROPERTY(OllamaController* ollama READ ollama WRITE setOllama NOTIFY ollamaChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool hasInstalledModels READ hasInstalledModels NOTIFY changed)
    Q_PROPERTY(bool currentModelInstalled READ currentModelInstalled NOTIFY changed)
    Q_PROPERTY(QString modelTitle READ modelTitle NOTIFY changed)
    // The missing-model box: its line and its button, both naming the
    // current model.
    Q_PROPERTY(QString missingModelText READ missingModelText NOTIFY changed)
    Q_PROPERTY(QString downloadCurrentTitle READ downloadCurrentTitle NOTIFY changed)
    Q_PROPERTY(PullArea pullArea READ pullArea NOTIFY changed)
    Q_PROPERTY(QString pullStatusText READ pullStatusText NOTIFY changed)
    // A bar while the server reported a fraction, a spinner otherwise.
    Q_PROPERTY(bool pullDeterminate READ pullDeterminate NOTIFY changed)
    Q_PROPERTY(double pullFraction READ pullFraction NOTIFY changed)
    Q_PROPERTY(QStringList missingRecommendedModels READ missingRecommendedModels NOTIFY changed)
    // The chooser's menu, built from the installed models each time it opens.
    Q_PROPERTY(MenuSource* modelMenu READ modelMenu CONSTANT)
    // A re-detection asked from the card is under way: its button reads
    // refreshTitle and takes no second press. It lasts at least
    // minimumCheckTime, so that even a server that answers at once shows
    // that the check ran.
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(QString refreshTitle READ refreshTitle NOTIFY checkingChanged)

public:
    // What stands between the model row and the test row while the server
    // answers.
    enum class PullArea { None, PullBox, MissingModelBox, OtherModelsRow };
    Q_ENUM(PullArea)

    explicit OllamaCardModel(QObject* parent = nullptr);

    BackendSettings* backends() const { return backends_; }
    void setBackends(BackendSettings* backends);
    Q_SIGNAL void backendsChanged();
    OllamaController* ollama() const { return ollama_; }
    void setOllama(OllamaController* ollama);
    Q_SIGNAL void ollamaChanged();

    QString statusText() const;
    bool hasInstalledModels() const;
    bool currentModelInstalled() const;
    QString modelTitle() const;
    QString missingModelText() const;
    QString downloadCurrentTitle() const;
    PullArea pullArea() const;
    QString pullStatusText() const;
    bool pullDeterminate() const;
    double pullFraction() const;
    QStringList missingRecommendedModels() const;
    MenuSource* modelMenu() const { return modelMenu_; }

    bool checking() const { return pendingChecks_ > 0 || holdingCheck_; }
    QString refreshTitle() const { return refreshTitle(checking()); }
    static QString refreshTitle(bool checking);
    static constexpr int minimumCheckTime = 600; // ms
    Q_SIGNAL void checkingChanged();

    Q_INVOKABLE void refreshStatus();
    // The model field, shown only when nothing is installed: every edit goes
    // to the state, which ignores a blank or unchanged name.
    Q_INVOKABLE void editModel(const QString& text);
    Q_INVOKABLE void chooseModel(const QString& name);
    Q_INVOKABLE void pullModel(const QString& name);
    // The current model as it is when the button is pressed.
    Q_INVOKABLE void pullCurrentModel();
    Q_INVOKABLE void cancelPull();
    Q_INVOKABLE void switchToCloud();

    // The rules.
    static QString statusText(bool running, qsizetype installedCount);
    // The name, marked "（未下载）" when it is not installed.
    static QString modelTitle(const QString& model, bool installed);
    // The recommended models the server lacks, in the recommended order.
    static QStringList missingRecommendedModels(const QStringList& installed);
    // The button of one missing recommended model.
    Q_INVOKABLE static QString downloadTitle(const QString& model);
    static PullArea pullAreaFor(bool pulling, bool currentInstalled, bool recommendedMissing);
    // One row per installed model, checked only when it is the current name
    // exactly; when the current model is not installed, a separator and a
    // checked row of its marked name that selects nothing.
    static std::vector<ChoiceMenuRow> modelMenuRows(const QString& model,
                                                    const QStringList& installed);

private:
    void follow() override;
    // Both parts are there to read.
    bool ready() const { return backends_ && ollama_; }

    QPointer<BackendSettings> backends_;
    QPointer<OllamaController> ollama_;

    MenuSource* modelMenu_ = nullptr;
    int pendingChecks_ = 0;
    bool holdingCheck_ = false;
};
