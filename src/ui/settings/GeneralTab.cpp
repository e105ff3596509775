#include "ui/settings/GeneralTab.h"

#include "app/BackendSettings.h"
#include "app/FieldTables.h"
#include "app/OfflineModelController.h"
#include "app/WindowController.h"

#include "app/DesktopPort.h"
#include "data/DataFolder.h"
#include "ui/settings/StateBoundModel.h"
#include "ui/settings/ThirdPartyLicenses.h"

#include <QUrl>
#include <QVariantMap>

namespace {

using WindowMode = AppState::WindowMode;

constexpr WindowMode modeOrder[] = {WindowMode::Popover, WindowMode::Normal, WindowMode::Floating};

} // namespace

void GeneralTab::setState(AppState* state) {
    if (!switchState(state_, state, this)) {
        return;
    }
    if (state_) {
        connect(state_->windows(), &WindowController::windowModeChanged, this,
                &GeneralTab::windowModesChanged);
        connect(state_->windows(), &WindowController::trayMissingChanged, this,
                &GeneralTab::windowModesChanged);
        connect(state_, &AppState::launchAtLoginChanged, this, &GeneralTab::launchAtLoginChanged);
        connect(state_->backends(), &BackendSettings::asrBackendChanged, this,
                &GeneralTab::privacyNotesChanged);
        connect(state_->backends(), &BackendSettings::remoteASRURLChanged, this,
                &GeneralTab::privacyNotesChanged);
    }
    Q_EMIT stateChanged();
    Q_EMIT privacyNotesChanged();
    Q_EMIT windowModesChanged();
    Q_EMIT launchAtLoginChanged();
}

QString GeneralTab::versionLine() {
    return QStringLiteral("版本 ") + AppState::appVersion() +
           QStringLiteral(" · 常驻系统托盘的实时语音伴读、术语解释与结构化纪要工具");
}

QString GeneralTab::windowModeTitle(WindowMode mode) {
    return FieldTables::labelOf(FieldTables::windowModes, mode);
}

QVariantList GeneralTab::windowModes() const {
    const bool trayMissing = state_ && state_->windows()->trayMissing();
    QVariantList list;
    for (const WindowMode mode : modeOrder) {
        list.append(QVariantMap{
            {QStringLiteral("mode"), int(mode)},
            {QStringLiteral("title"), windowModeTitle(mode)},
            {QStringLiteral("selected"), state_ && state_->windows()->windowMode() == mode},
            {QStringLiteral("enabled"), !(mode == WindowMode::Popover && trayMissing)}});
    }
    return list;
}

QString GeneralTab::windowModeNote() const {
    return state_ && state_->windows()->trayMissing()
               ? QStringLiteral("当前桌面没有系统托盘，面板只能在独立窗口或置顶窗口中显示。")
               : QString();
}

bool GeneralTab::launchAtLogin() const {
    return state_ && state_->launchAtLogin();
}

QString GeneralTab::licenceText() {
    return ThirdPartyLicenses::text();
}

void GeneralTab::chooseWindowMode(int mode) {
    // A dimmed option that still gets a tap (a key, a test) changes nothing.
    if (state_ && state_->windows()->trayMissing() && mode == int(WindowMode::Popover)) {
        return;
    }
    for (const WindowMode known : modeOrder) {
        if (state_ && int(known) == mode) {
            state_->windows()->setWindowMode(known);
        }
    }
}

void GeneralTab::toggleLaunchAtLogin() {
    if (state_) {
        state_->setLaunchAtLogin();
    }
    // A refused change leaves the field as it was, so nothing else tells the
    // switch to go back to it.
    Q_EMIT launchAtLoginChanged();
}

void GeneralTab::openDataFolder() {
    // A folder that cannot be made is no reason not to try opening it.
    DataFolder::ensureExists();
    if (state_ && state_->environment().desktop) {
        state_->environment().desktop->open(QUrl::fromLocalFile(DataFolder::path()));
    }
}

QString GeneralTab::audioPrivacyNote(AppState::ASRBackend backend, const QString& remoteAddress) {
    if (backend == AppState::ASRBackend::Local) {
        return QStringLiteral(
                   "本地离线语音引擎在本机内存中识别，原始录音音频不上传云端，也不在磁盘落盘；"
                   "其语音模型（约 %1）在首次使用时下载一次。")
            .arg(OfflineModelController::sizeText());
    }
    const QString host = QUrl(remoteAddress.trimmed()).host();
    const QString service = host.isEmpty() ? QStringLiteral("您配置的语音识别服务")
                                           : QStringLiteral("您配置的语音识别服务（%1）").arg(host);
    return QStringLiteral(
               "当前选用远程语音接口：录音按句切成音频片段，发送到%1识别，不在本机磁盘落盘；"
               "改回本地离线引擎后音频不出本机。")
        .arg(service);
}

QVariantList GeneralTab::privacyNotes() const {
    const auto note = [](const char* icon, const QString& text) {
        return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("text"), text}};
    };
    const AppState::ASRBackend backend =
        state_ ? state_->backends()->asrBackend() : AppState::ASRBackend::Local;
    const QString address = state_ ? state_->backends()->remoteASRURL() : QString();
    return {
        note(backend == AppState::ASRBackend::Local ? "lock.shield" : "cloud.fill",
             audioPrivacyNote(backend, address)),
        note("network.badge.shield.half.filled",
             QStringLiteral("本地模型模式下，术语解释与纪要生成亦全程离线；云端 API "
                            "模式下仅向您配置的接口发送转写后的文本。")),
        note("key.horizontal",
             QStringLiteral("所有 API Key 均加密存储在系统密钥环（Secret Service）中。")),
    };
}
