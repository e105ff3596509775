/*
 * Backs the speech engine settings by reading the parts it is given and passing the user's actions
 * on to them. Its own stored state, apart from the pointers to those parts, is whether the key is
 * revealed. The getters compute their values when asked, mostly through static rules that take
 * plain values, and the parts' change signals listed in follow() tell the view to read them again.
 * A part may be unset or already destroyed; the QPointer then reads as null, getters fall back to
 * a default and actions do nothing.
 */
#include "ui/settings/TranscriptionEngineModel.h"

#include "ui/components/PartSlot.h"
#include "ui/settings/ConnectionTestLine.h"
#include "ui/settings/KeyReveal.h"

namespace {

using ModelPanel = TranscriptionEngineModel::ModelPanel;
using ASRBackend = StateEnums::ASRBackend;

} // namespace

TranscriptionEngineModel::TranscriptionEngineModel(QObject* parent) : PartBoundModel(parent) {}

void TranscriptionEngineModel::setBackends(BackendSettings* backends) {
    if (replacePart(backends_, backends)) {
        Q_EMIT backendsChanged();
    }
}

void TranscriptionEngineModel::setConnectionTests(ConnectionTests* connectionTests) {
    if (replacePart(connectionTests_, connectionTests)) {
        Q_EMIT connectionTestsChanged();
    }
}

void TranscriptionEngineModel::setOfflineModel(OfflineModelController* offlineModel) {
    if (replacePart(offlineModel_, offlineModel)) {
        Q_EMIT offlineModelChanged();
    }
}

void TranscriptionEngineModel::setSession(LiveSession* session) {
    // Only asked to restart the capture; nothing shown follows it.
    if (rebindPart(this, session_, session)) {
        Q_EMIT sessionChanged();
    }
}

void TranscriptionEngineModel::setWindows(WindowController* windows) {
    // The lambda is run for the part being bound. It takes the request before emitting, so a
    // settings request for another section does not raise remoteFormRequested().
    if (rebindPart(this, windows_, windows, [this](WindowController* part) {
            connect(part, &WindowController::settingsSectionRequested, this, [this] {
                if (takeRemoteFormRequest()) {
                    Q_EMIT remoteFormRequested();
                }
            });
        })) {
        Q_EMIT windowsChanged();
    }
}

// The engine cards, the model panel and the test line share one NOTIFY signal, changed. A getter
// that starts to read another field of a part needs that field's signal added here, or the view
// would keep showing the old value.
void TranscriptionEngineModel::follow() {
    changeOn(backends_.get(), &BackendSettings::asrBackendChanged);
    changeOn(connectionTests_.get(), &ConnectionTests::asrTestResultChanged);
    changeOn(offlineModel_.get(), &OfflineModelController::localASRModelInstalledChanged,
             &OfflineModelController::localASRModelBundledChanged,
             &OfflineModelController::localASRModelUserDownloadedChanged,
             &OfflineModelController::asrModelDownloadStatusChanged,
             &OfflineModelController::asrModelDownloadProgressChanged,
             &OfflineModelController::asrModelDownloadErrorChanged,
             &OfflineModelController::runningChanged);
}

QVariantList TranscriptionEngineModel::engineCards() const {
    // Without an offline model part the card counts as not installed, and its badge asks for the
    // download.
    const bool installed = offlineModel_ && offlineModel_->localASRModelInstalled();
    return {
        QVariantMap{
            {QStringLiteral("engine"), int(ASRBackend::Local)},
            {QStringLiteral("title"), QStringLiteral("内置本地离线语音引擎（推荐）")},
            {QStringLiteral("badge"), localEngineBadge(installed)},
            {QStringLiteral("caption"),
             QStringLiteral("在本机内存实时完成双语听写，无需联网，音频绝不上传。首次下载一次后，后"
                            "续软件升级永久复用。")},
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
    if (!offlineModel_) {
        return ModelPanel::Missing;
    }
    return modelPanelFor(offlineModel_->isRunning(), offlineModel_->localASRModelInstalled(),
                         offlineModel_->asrModelDownloadError().has_value());
}

QString TranscriptionEngineModel::downloadStatusText() const {
    // Calls the static overload with the same name, which supplies the text when there is no
    // status; a missing part is treated like a missing status.
    return downloadStatusText(offlineModel_ ? offlineModel_->asrModelDownloadStatus()
                                            : std::nullopt);
}

double TranscriptionEngineModel::downloadProgress() const {
    return downloadProgress(offlineModel_ ? offlineModel_->asrModelDownloadProgress()
                                          : std::nullopt);
}

QString TranscriptionEngineModel::readyTitle() const {
    // Without the part this gives the wording for a downloaded model, as bundled is then false.
    return readyTitle(offlineModel_ && offlineModel_->localASRModelBundled());
}

bool TranscriptionEngineModel::showsCleanUp() const {
    return offlineModel_ && showsCleanUp(offlineModel_->localASRModelUserDownloaded(),
                                         offlineModel_->localASRModelBundled());
}

QString TranscriptionEngineModel::failureText() const {
    return offlineModel_ ? offlineModel_->asrModelDownloadError().value_or(QString()) : QString();
}

std::span<const TranscriptionEngineModel::RemotePreset>
TranscriptionEngineModel::remotePresetTable() {
    return RemoteASRPresets::table();
}

QVariantList TranscriptionEngineModel::remotePresets() {
    QVariantList presets;
    // The order is kept as in the table, since a preset's position in this list is the index
    // applyPreset() expects.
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
    // The default is the second entry, so the table needs at least two, and reordering it changes
    // the default address.
    return QString::fromLatin1(RemoteASRPresets::table()[1].url);
}

QVariantMap TranscriptionEngineModel::testLine() const {
    // A missing part is passed on as no result, the same as a test that has not been run.
    return ConnectionTestLine::forTranscription(connectionTests_ ? connectionTests_->asrTestResult()
                                                                 : std::nullopt)
        .toVariantMap();
}

void TranscriptionEngineModel::setRevealKey(bool reveal) {
    // Returning early keeps a binding that writes the same value back from raising the signal
    // again. The icon and the tooltip are notified by that signal too.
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

void TranscriptionEngineModel::selectEngine(StateEnums::ASRBackend engine) {
    if (backends_) {
        backends_->setASRBackend(engine);
    }
}

void TranscriptionEngineModel::downloadModel() {
    if (offlineModel_) {
        offlineModel_->download(false);
    }
}

void TranscriptionEngineModel::cancelDownload() {
    if (offlineModel_) {
        offlineModel_->cancelDownload();
    }
}

void TranscriptionEngineModel::deleteDownloadedModel() {
    if (offlineModel_) {
        offlineModel_->deleteDownloaded();
    }
}

void TranscriptionEngineModel::editURL(const QString& text) {
    if (backends_) {
        backends_->setRemoteASRURL(text);
    }
}

void TranscriptionEngineModel::editModel(const QString& text) {
    if (backends_) {
        backends_->setRemoteASRModel(text);
    }
}

void TranscriptionEngineModel::editKey(const QString& text) {
    if (backends_) {
        backends_->editRemoteASRKey(text);
    }
}

bool TranscriptionEngineModel::takeRemoteFormRequest() {
    // The null check comes first, so without a window controller nothing is taken and the answer
    // is false.
    return windows_ && WindowController::SettingsSection(windows_->takeSettingsSection()) ==
                           WindowController::SettingsSection::RemoteEngine;
}

// The destructor calls this too, to store a key still being edited when the view goes away. The
// settings may have been destroyed by then, which the check covers.
void TranscriptionEngineModel::finishKeyEdit() {
    if (backends_) {
        backends_->storeEditedKeys();
    }
}

// The edits themselves were already handed over by the edit methods, so this only asks the session
// to restart a capture that is running.
void TranscriptionEngineModel::submitField() {
    if (session_) {
        session_->restartCaptureIfRunning();
    }
}

void TranscriptionEngineModel::applyPreset(int index) {
    const auto presets = RemoteASRPresets::table();
    // The subscript below does no range check of its own, so the index from QML is checked here.
    // With three presets 0 to 2 pass, while -1 and 3 change nothing.
    if (!backends_ || index < 0 || size_t(index) >= presets.size()) {
        return;
    }
    const RemotePreset& preset = presets[size_t(index)];
    backends_->applyRemoteASRPreset(QString::fromLatin1(preset.url),
                                    QString::fromLatin1(preset.model));
}

void TranscriptionEngineModel::testConnection() {
    if (connectionTests_) {
        (void)connectionTests_->testRemoteASRConnection();
    }
}

// The order of the checks is the rule. A running download hides both an installed model and an
// earlier error, and an installed model hides the error: not downloading, installed and failed
// gives Ready. Failed therefore needs a model that is absent and not being fetched.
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
    // A downloaded copy beside a bundled one is not offered for removal; only a download that is
    // the sole source of the model is.
    return userDownloaded && !bundled;
}

QString TranscriptionEngineModel::downloadStatusText(const std::optional<QString>& status) {
    return status.value_or(QStringLiteral("正在高速下载本地离线语音引擎…"));
}

double TranscriptionEngineModel::downloadProgress(const std::optional<double>& progress) {
    // The fallback applies only when no progress is reported at all. A reported 0.0 is passed
    // through as 0.0, not raised to 0.02.
    return progress.value_or(0.02);
}
