/*
 * Combines the model name from the backend settings with the daemon, model and download state from
 * the Ollama controller into what the card shows, and passes the user's actions back to those two.
 * Members that touch a part ask ready() first; until it holds, getters give empty or "not running"
 * values and actions do nothing. The static functions hold the rules and work on plain arguments,
 * while the members of the same name feed them live values. For a status check the model keeps
 * state of its own, a count of pending refreshes and a flag for the minimum display time.
 */
#include "ui/settings/OllamaCardModel.h"

#include "app/MainThreadPost.h"
#include "llm/OllamaClient.h"

#include <QFuture>
#include <QTimer>

namespace {

using PullArea = OllamaCardModel::PullArea;

} // namespace

OllamaCardModel::OllamaCardModel(QObject* parent) : PartBoundModel(parent) {
    // Both functions look at the parts when they are called, not when the menu is made, so the
    // menu can be created here before any part is set. It simply has no rows until ready() holds.
    modelMenu_ = choiceMenu(
        [this] {
            return ready() ? modelMenuRows(backends_->ollamaModel(), ollama_->installedModels())
                           : std::vector<ChoiceMenuRow>{};
        },
        [this](const QString& name) { chooseModel(name); });
}

void OllamaCardModel::setBackends(BackendSettings* backends) {
    if (replacePart(backends_, backends)) {
        Q_EMIT backendsChanged();
    }
}

void OllamaCardModel::setOllama(OllamaController* ollama) {
    if (replacePart(ollama_, ollama)) {
        Q_EMIT ollamaChanged();
    }
}

// Names the signals behind the values the getters read. A getter that comes to depend on another
// property needs that property's signal added here, or the card would go on showing the old value.
void OllamaCardModel::follow() {
    changeOn(backends_.get(), &BackendSettings::ollamaModelChanged);
    changeOn(ollama_.get(), &OllamaController::daemonRunningChanged,
             &OllamaController::installedModelsChanged, &OllamaController::pullStatusChanged,
             &OllamaController::pullProgressChanged);
}

QString OllamaCardModel::statusText() const {
    // A card that is not ready reads the same as one whose daemon is not running; the count of 0
    // is not shown in that case.
    return ready() ? statusText(ollama_->daemonRunning(), ollama_->installedModels().size())
                   : statusText(false, 0);
}

bool OllamaCardModel::hasInstalledModels() const {
    return ready() && !ollama_->installedModels().isEmpty();
}

bool OllamaCardModel::currentModelInstalled() const {
    return ready() &&
           OllamaClient::isModelInstalled(backends_->ollamaModel(), ollama_->installedModels());
}

QString OllamaCardModel::modelTitle() const {
    return ready() ? modelTitle(backends_->ollamaModel(), currentModelInstalled()) : QString();
}

QString OllamaCardModel::missingModelText() const {
    return QStringLiteral("本机尚未下载 ") + (ready() ? backends_->ollamaModel() : QString());
}

QString OllamaCardModel::downloadCurrentTitle() const {
    return QStringLiteral("一键下载 ") + (ready() ? backends_->ollamaModel() : QString());
}

QString OllamaCardModel::downloadTitle(const QString& model) {
    return QStringLiteral("下载 ") + model;
}

PullArea OllamaCardModel::pullArea() const {
    if (!ready()) {
        return PullArea::None;
    }
    // A pull counts as running as soon as a status exists, even an empty one. pullStatusText()
    // returns an empty string both for that and for no pull, so it cannot be used to tell them
    // apart.
    return pullAreaFor(ollama_->pullStatus().has_value(), currentModelInstalled(),
                       !missingRecommendedModels().isEmpty());
}

QString OllamaCardModel::pullStatusText() const {
    return ready() ? ollama_->pullStatus().value_or(QString()) : QString();
}

bool OllamaCardModel::pullDeterminate() const {
    return ready() && ollama_->pullProgress().has_value();
}

double OllamaCardModel::pullFraction() const {
    // 0.0 stands for a pull at its very start as well as for unknown progress; pullDeterminate()
    // tells which of the two it is.
    return ready() ? ollama_->pullProgress().value_or(0.0) : 0.0;
}

QStringList OllamaCardModel::missingRecommendedModels() const {
    // Before the card is ready the suggestions are judged against an empty list of installed
    // models. pullArea() asks ready() first, so this list does not bring up a download row too
    // early.
    return missingRecommendedModels(ready() ? ollama_->installedModels() : QStringList());
}

QString OllamaCardModel::refreshTitle(bool checking) {
    return checking ? QStringLiteral("检测中…") : QStringLiteral("重新检测");
}

void OllamaCardModel::refreshStatus() {
    // A second request while a check is still shown is dropped, so repeated taps do not pile up
    // refreshes.
    if (!ready() || checking()) {
        return;
    }
    // The count follows the refresh itself and the flag follows the timer, so a quick answer does
    // not make the display flicker. Either may end first, which is why each clears only its own
    // part and signals for itself. Both are set before the refresh starts, so an early end finds a
    // count to lower.
    ++pendingChecks_;
    holdingCheck_ = true;
    Q_EMIT checkingChanged();
    QTimer::singleShot(minimumCheckTime, this, [this] {
        holdingCheck_ = false;
        Q_EMIT checkingChanged();
    });
    // However the refresh ends: a controller that goes meanwhile cancels it.
    whenEndedOnMainThread(this, ollama_->refresh(), [this] {
        --pendingChecks_;
        Q_EMIT checkingChanged();
    });
}

void OllamaCardModel::editModel(const QString& text) {
    if (ready()) {
        backends_->setOllamaModel(text);
    }
}

void OllamaCardModel::chooseModel(const QString& name) {
    if (ready()) {
        backends_->setOllamaModel(name);
    }
}

void OllamaCardModel::pullModel(const QString& name) {
    if (ready()) {
        ollama_->pull(name);
    }
}

void OllamaCardModel::pullCurrentModel() {
    if (ready()) {
        // The name is read from the settings at the moment of the tap, so an edit made just before
        // is the one downloaded.
        ollama_->pull(backends_->ollamaModel());
    }
}

void OllamaCardModel::cancelPull() {
    if (ready()) {
        ollama_->cancelPull();
    }
}

void OllamaCardModel::switchToCloud() {
    if (ready()) {
        backends_->setLLMBackend(StateEnums::LLMBackend::DeepSeek);
    }
}

QString OllamaCardModel::statusText(bool running, qsizetype installedCount) {
    if (!running) {
        return QStringLiteral("未检测到 Ollama 在后台运行");
    }
    return QStringLiteral("已连接本机 Ollama 服务（已安装 ") + QString::number(installedCount) +
           QStringLiteral(" 个模型）");
}

QString OllamaCardModel::modelTitle(const QString& model, bool installed) {
    return installed ? model : model + QStringLiteral("（未下载）");
}

QStringList OllamaCardModel::missingRecommendedModels(const QStringList& installed) {
    QStringList missing;
    // The result keeps the order of the suggestions, whatever order the installed models come in.
    for (const QString& model : suggestedOllamaModels()) {
        if (!OllamaClient::isModelInstalled(model, installed)) {
            missing.push_back(model);
        }
    }
    return missing;
}

PullArea OllamaCardModel::pullAreaFor(bool pulling, bool currentInstalled,
                                      bool recommendedMissing) {
    // The order of the tests sets the priority. A running pull hides everything else; then a
    // current model that is missing gets its box, whether or not recommended ones are missing too.
    // The row for other models appears only when the current model is installed and a recommended
    // one is not.
    if (pulling) {
        return PullArea::PullBox;
    }
    if (currentInstalled) {
        return recommendedMissing ? PullArea::OtherModelsRow : PullArea::None;
    }
    return PullArea::MissingModelBox;
}

std::vector<ChoiceMenuRow> OllamaCardModel::modelMenuRows(const QString& model,
                                                          const QStringList& installed) {
    std::vector<ChoiceMenuRow> rows;
    for (const QString& name : installed) {
        rows.push_back({name, name == model, false, name});
    }
    // A chosen model that is not installed still gets a row, so the menu shows what is set. With a
    // and b installed and c chosen, the rows are a, b, a separator and c marked as not downloaded.
    // That last row is ticked but carries no value, while the installed rows carry their name.
    if (!OllamaClient::isModelInstalled(model, installed)) {
        rows.push_back(ChoiceMenuRow::separator());
        rows.push_back({modelTitle(model, false), true, false, std::nullopt});
    }
    return rows;
}
