#include "ui/settings/OllamaCardModel.h"
#include "app/BackendSettings.h"

#include "app/OllamaController.h"
#include "llm/OllamaClient.h"

#include <QFuture>
#include <QTimer>

namespace {

using PullArea = OllamaCardModel::PullArea;

} // namespace

OllamaCardModel::OllamaCardModel(QObject* parent) : StateBoundModel({}, parent) {
    modelMenu_ = choiceMenu(
        [](const AppState& state) {
            return modelMenuRows(state.backends()->ollamaModel(),
                                 state.ollama()->installedModels());
        },
        [this](const QString& name) { chooseModel(name); });
}

void OllamaCardModel::followMore(AppState& state) {
    connect(state.backends(), &BackendSettings::ollamaModelChanged, this,
            &OllamaCardModel::changed);
    for (auto signal :
         {&OllamaController::daemonRunningChanged, &OllamaController::installedModelsChanged,
          &OllamaController::pullStatusChanged, &OllamaController::pullProgressChanged}) {
        connect(state.ollama(), signal, this, &OllamaCardModel::changed);
    }
}

QString OllamaCardModel::statusText() const {
    return state_ ? statusText(state_->ollama()->daemonRunning(),
                               state_->ollama()->installedModels().size())
                  : statusText(false, 0);
}

bool OllamaCardModel::hasInstalledModels() const {
    return state_ && !state_->ollama()->installedModels().isEmpty();
}

bool OllamaCardModel::currentModelInstalled() const {
    return state_ && OllamaClient::isModelInstalled(state_->backends()->ollamaModel(),
                                                    state_->ollama()->installedModels());
}

QString OllamaCardModel::modelTitle() const {
    return state_ ? modelTitle(state_->backends()->ollamaModel(), currentModelInstalled())
                  : QString();
}

QString OllamaCardModel::missingModelText() const {
    return QStringLiteral("本机尚未下载 ") +
           (state_ ? state_->backends()->ollamaModel() : QString());
}

QString OllamaCardModel::downloadCurrentTitle() const {
    return QStringLiteral("一键下载 ") + (state_ ? state_->backends()->ollamaModel() : QString());
}

QString OllamaCardModel::downloadTitle(const QString& model) {
    return QStringLiteral("下载 ") + model;
}

PullArea OllamaCardModel::pullArea() const {
    if (!state_) {
        return PullArea::None;
    }
    return pullAreaFor(state_->ollama()->pullStatus().has_value(), currentModelInstalled(),
                       !missingRecommendedModels().isEmpty());
}

QString OllamaCardModel::pullStatusText() const {
    return state_ ? state_->ollama()->pullStatus().value_or(QString()) : QString();
}

bool OllamaCardModel::pullDeterminate() const {
    return state_ && state_->ollama()->pullProgress().has_value();
}

double OllamaCardModel::pullFraction() const {
    return state_ ? state_->ollama()->pullProgress().value_or(0.0) : 0.0;
}

QStringList OllamaCardModel::missingRecommendedModels() const {
    return missingRecommendedModels(state_ ? state_->ollama()->installedModels() : QStringList());
}

QString OllamaCardModel::refreshTitle(bool checking) {
    return checking ? QStringLiteral("检测中…") : QStringLiteral("重新检测");
}

void OllamaCardModel::refreshStatus() {
    if (!state_ || checking()) {
        return;
    }
    ++pendingChecks_;
    holdingCheck_ = true;
    Q_EMIT checkingChanged();
    QTimer::singleShot(minimumCheckTime, this, [this] {
        holdingCheck_ = false;
        Q_EMIT checkingChanged();
    });
    state_->ollama()->refresh().then(this, [this] {
        --pendingChecks_;
        Q_EMIT checkingChanged();
    });
}

void OllamaCardModel::editModel(const QString& text) {
    if (state_) {
        state_->backends()->setOllamaModel(text);
    }
}

void OllamaCardModel::chooseModel(const QString& name) {
    if (state_) {
        state_->backends()->setOllamaModel(name);
    }
}

void OllamaCardModel::pullModel(const QString& name) {
    if (state_) {
        state_->ollama()->pull(name);
    }
}

void OllamaCardModel::pullCurrentModel() {
    if (state_) {
        state_->ollama()->pull(state_->backends()->ollamaModel());
    }
}

void OllamaCardModel::cancelPull() {
    if (state_) {
        state_->ollama()->cancelPull();
    }
}

void OllamaCardModel::switchToCloud() {
    if (state_) {
        state_->backends()->setLLMBackend(AppState::LLMBackend::DeepSeek);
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
    for (const QString& model : suggestedOllamaModels()) {
        if (!OllamaClient::isModelInstalled(model, installed)) {
            missing.push_back(model);
        }
    }
    return missing;
}

PullArea OllamaCardModel::pullAreaFor(bool pulling, bool currentInstalled, bool recommendedMissing) {
    if (pulling) {
        return PullArea::PullBox;
    }
    if (currentInstalled) {
        return recommendedMissing ? PullArea::OtherModelsRow : PullArea::None;
    }
    return PullArea::MissingModelBox;
}

std::vector<ChoiceMenuRow> OllamaCardModel::modelMenuRows(const QString& model, const QStringList& installed) {
    std::vector<ChoiceMenuRow> rows;
    for (const QString& name : installed) {
        rows.push_back({name, name == model, false, name});
    }
    if (!OllamaClient::isModelInstalled(model, installed)) {
        rows.push_back(ChoiceMenuRow::separator());
        rows.push_back({modelTitle(model, false), true, false, std::nullopt});
    }
    return rows;
}
