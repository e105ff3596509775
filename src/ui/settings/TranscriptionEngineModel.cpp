#include "ui/settings/TranscriptionEngineModel.h"
#include "app/BackendSettings.h"

#include "app/ConnectionTests.h"
#include "app/OfflineModelController.h"
#include "app/WindowController.h"
#include "ui/settings/ConnectionTestLine.h"
#include "ui/settings/KeyReveal.h"

namespace {

using ModelPanel = TranscriptionEngineModel::ModelPanel;
using ASRBackend = AppState::ASRBackend;

} // namespace

TranscriptionEngineModel::TranscriptionEngineModel(QObject* parent) : StateBoundModel({}, parent) {}

void TranscriptionEngineModel::followMore(AppState& state) {
    connect(state.windows(), &WindowController::settingsSectionRequested, this, [this] {
        if (takeRemoteFormRequest()) {
            Q_EMIT remoteFormRequested();
        }
    });
    connect(state.backends(), &BackendSettings::asrBackendChanged, this,
            &TranscriptionEngineModel::changed);
    connect(state.connectionTests(), &ConnectionTests::asrTestResultChanged, this,
            &TranscriptionEngineModel::changed);
    const OfflineModelController* model = state.offlineModel();
    for (auto signal : {&OfflineModelController::localASRModelInstalledChanged,
                        &OfflineModelController::localASRModelBundledChanged,
                        &OfflineModelController::localASRModelUserDownloadedChanged,
                        &OfflineModelController::asrModelDownloadStatusChanged,
                        &OfflineModelController::asrModelDownloadProgressChanged,
                        &OfflineModelController::asrModelDownloadErrorChanged,
                        &OfflineModelController::runningChanged}) {
        connect(model, signal, this, &TranscriptionEngineModel::changed);
    }
}

QVariantList TranscriptionEngineModel::engineCards() const {
    const bool installed = state_ && state_->offlineModel()->localASRModelInstalled();
    return {
        QVariantMap{
            {QStringLiteral("engine"), int(ASRBackend::Local)},
            {QStringLiteral("title"), QStringLiteral("内置本地离线语音引擎（推荐）")},
            {QStringLiteral("badge"), localEngineBadge(installed)},
            {QStringLiteral("caption"),
             QStringLiteral("在本机内存实时完成双语听写，无需联网，音频绝不上传。首次下载一次后，后续软件升级永久复用。")},
        },
        QVariantMap{
            {QStringLiteral("engine"), int(ASRBackend::Remote)},
            {QStringLiteral("title"), QStringLiteral("外部 / 自建语音识别接口（免装本地模型）")},
            {QStringLiteral("badge"), QStringLiteral("云端 / 自建服务器")},
            {QStringLiteral("caption"),
             QStringLiteral("连接您自己的硅基流动、Groq、OpenAI 或团队自建 faster-whisper / FunASR "
                            "服务器，无需占用本地模型空间。")},
        },
    };
}

ModelPanel TranscriptionEngineModel::modelPanel() const {
    if (!state_) {
        return ModelPanel::Missing;
    }
    return modelPanelFor(state_->offlineModel()->isRunning(),
                         state_->offlineModel()->localASRModelInstalled(),
                         state_->offlineModel()->asrModelDownloadError().has_value());
}

QString TranscriptionEngineModel::downloadStatusText() const {
    return downloadStatusText(state_ ? state_->offlineModel()->asrModelDownloadStatus()
                                     : std::nullopt);
}

double TranscriptionEngineModel::downloadProgress() const {
    return downloadProgress(state_ ? state_->offlineModel()->asrModelDownloadProgress()
                                   : std::nullopt);
}

QString TranscriptionEngineModel::readyTitle() const {
    return readyTitle(state_ && state_->offlineModel()->localASRModelBundled());
}

bool TranscriptionEngineModel::showsCleanUp() const {
    return state_ && showsCleanUp(state_->offlineModel()->localASRModelUserDownloaded(),
                                  state_->offlineModel()->localASRModelBundled());
}

QString TranscriptionEngineModel::failureText() const {
    return state_ ? state_->offlineModel()->asrModelDownloadError().value_or(QString()) : QString();
}

std::span<const TranscriptionEngineModel::RemotePreset> TranscriptionEngineModel::remotePresetTable() {
    return RemoteASRPresets::table();
}

QVariantList TranscriptionEngineModel::remotePresets() {
    QVariantList presets;
    for (const RemotePreset& preset : RemoteASRPresets::table()) {
        presets.push_back(QVariantMap{
            {QStringLiteral("title"), QString::fromUtf8(preset.title)},
            {QStringLiteral("url"), QString::fromLatin1(preset.url)},
            {QStringLiteral("model"), QString::fromLatin1(preset.model)},
        });
    }
    return presets;
}

QString TranscriptionEngineModel::defaultRemoteURL() {
    return QString::fromLatin1(RemoteASRPresets::table()[1].url);
}

QVariantMap TranscriptionEngineModel::testLine() const {
    return ConnectionTestLine::forTranscription(state_ ? state_->connectionTests()->asrTestResult()
                                                       : std::nullopt)
        .toVariantMap();
}

void TranscriptionEngineModel::setRevealKey(bool reveal) {
    if (revealKey_ == reveal) {
        return;
    }
    revealKey_ = reveal;
    Q_EMIT revealKeyChanged();
}

QString TranscriptionEngineModel::eyeIcon() const {
    return KeyReveal::eyeIcon(revealKey_);
}

QString TranscriptionEngineModel::eyeToolTip() const {
    return KeyReveal::eyeToolTip(revealKey_);
}

void TranscriptionEngineModel::selectEngine(AppState::ASRBackend engine) {
    if (state_) {
        state_->backends()->setASRBackend(engine);
    }
}

void TranscriptionEngineModel::downloadModel() {
    if (state_) {
        state_->offlineModel()->download(false);
    }
}

void TranscriptionEngineModel::cancelDownload() {
    if (state_) {
        state_->offlineModel()->cancelDownload();
    }
}

void TranscriptionEngineModel::deleteDownloadedModel() {
    if (state_) {
        state_->offlineModel()->deleteDownloaded();
    }
}

void TranscriptionEngineModel::editURL(const QString& text) {
    if (state_) {
        state_->backends()->setRemoteASRURL(text);
    }
}

void TranscriptionEngineModel::editModel(const QString& text) {
    if (state_) {
        state_->backends()->setRemoteASRModel(text);
    }
}

void TranscriptionEngineModel::editKey(const QString& text) {
    if (state_) {
        state_->backends()->editRemoteASRKey(text);
    }
}

bool TranscriptionEngineModel::takeRemoteFormRequest() {
    return state_ && WindowController::SettingsSection(state_->windows()->takeSettingsSection()) ==
                         WindowController::SettingsSection::RemoteEngine;
}

void TranscriptionEngineModel::finishKeyEdit() {
    if (state_) {
        state_->backends()->storeEditedKeys();
    }
}

void TranscriptionEngineModel::submitField() {
    if (state_) {
        state_->restartCaptureIfRunning();
    }
}

void TranscriptionEngineModel::applyPreset(int index) {
    const auto presets = RemoteASRPresets::table();
    if (!state_ || index < 0 || size_t(index) >= presets.size()) {
        return;
    }
    const RemotePreset& preset = presets[size_t(index)];
    state_->backends()->applyRemoteASRPreset(QString::fromLatin1(preset.url),
                                             QString::fromLatin1(preset.model));
}

void TranscriptionEngineModel::testConnection() {
    if (state_) {
        (void)state_->connectionTests()->testRemoteASRConnection();
    }
}

ModelPanel TranscriptionEngineModel::modelPanelFor(bool downloading, bool installed, bool failed) {
    if (downloading) {
        return ModelPanel::Downloading;
    }
    if (installed) {
        return ModelPanel::Ready;
    }
    return failed ? ModelPanel::Failed : ModelPanel::Missing;
}

QString TranscriptionEngineModel::localEngineBadge(bool installed) {
    return installed ? QStringLiteral("已就绪 · 隐私离线")
                     : QStringLiteral("需首次下载 ") + OfflineModelController::sizeText();
}

QString TranscriptionEngineModel::readyTitle(bool bundled) {
    return (bundled ? QStringLiteral("本地离线语音引擎（安装包内置 · ")
                    : QStringLiteral("本地离线语音引擎（已下载至本机 · ")) +
           OfflineModelController::sizeText() + QStringLiteral("）已就绪");
}

bool TranscriptionEngineModel::showsCleanUp(bool userDownloaded, bool bundled) {
    return userDownloaded && !bundled;
}

QString TranscriptionEngineModel::downloadStatusText(const std::optional<QString>& status) {
    return status.value_or(QStringLiteral("正在高速下载本地离线语音引擎…"));
}

double TranscriptionEngineModel::downloadProgress(const std::optional<double>& progress) {
    return progress.value_or(0.02);
}
