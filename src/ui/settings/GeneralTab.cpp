/*
 * Presents general settings to QML and passes the user's choices on to the parts that own them.
 * The window mode, speech engine and login state are read from those parts whenever a getter runs,
 * so no copy can go stale. Each setter connects a part's change signals to the signals of this
 * class, and that is what makes QML read the getters again. The parts are held by QPointer and may
 * be absent or destroyed, so each use checks for null first and a getter falls back to a default.
 */
#include "ui/settings/GeneralTab.h"

#include "app/AppVersion.h"
#include "app/FieldTables.h"
#include "app/OfflineModelController.h"
#include "data/DataFolder.h"
#include "ui/components/PartSlot.h"
#include "ui/settings/ThirdPartyLicenses.h"

#include <QUrl>
#include <QVariantMap>

namespace {

using WindowMode = StateEnums::WindowMode;

// Serves both as the order of the list and as the set of values chooseWindowMode accepts. A mode
// missing here can be neither shown nor chosen.
constexpr WindowMode modeOrder[] = {WindowMode::Popover, WindowMode::Normal, WindowMode::Floating};

} // namespace

void GeneralTab::setWindows(WindowController* windows) {
    // The list and the note depend on the current mode and on the tray, so both signals lead to
    // windowModesChanged. It is also sent when the controller is replaced, because the new one may
    // differ without ever signalling a change.
    if (rebindPart(this, windows_, windows, [this](WindowController* part) {
            connect(part, &WindowController::windowModeChanged, this,
                    &GeneralTab::windowModesChanged);
            connect(part, &WindowController::trayMissingChanged, this,
                    &GeneralTab::windowModesChanged);
        })) {
        Q_EMIT windowsChanged();
        Q_EMIT windowModesChanged();
    }
}

void GeneralTab::setBackends(BackendSettings* backends) {
    if (rebindPart(this, backends_, backends, [this](BackendSettings* part) {
            connect(part, &BackendSettings::asrBackendChanged, this,
                    &GeneralTab::privacyNotesChanged);
            // The address matters as well as the engine, because the first privacy note names the
            // host taken from it.
            connect(part, &BackendSettings::remoteASRURLChanged, this,
                    &GeneralTab::privacyNotesChanged);
        })) {
        Q_EMIT backendsChanged();
        Q_EMIT privacyNotesChanged();
    }
}

void GeneralTab::setLogin(LoginSwitch* login) {
    if (rebindPart(this, login_, login, [this](LoginSwitch* part) {
            connect(part, &LoginSwitch::launchAtLoginChanged, this,
                    &GeneralTab::launchAtLoginChanged);
        })) {
        Q_EMIT loginChanged();
        Q_EMIT launchAtLoginChanged();
    }
}

void GeneralTab::setDesktop(DesktopLinks* desktop) {
    if (rebindPart(this, desktop_, desktop)) {
        Q_EMIT desktopChanged();
    }
}

QString GeneralTab::versionLine() {
    return QStringLiteral("版本 ") + AppVersion::current() +
           QStringLiteral(" · 常驻系统托盘的实时语音伴读、术语解释与结构化纪要工具");
}

QString GeneralTab::windowModeTitle(WindowMode mode) {
    return FieldTables::labelOf(FieldTables::windowModes, mode);
}

QVariantList GeneralTab::windowModes() const {
    // Without a controller the tray does not count as missing: all three modes are then enabled
    // and none is selected.
    const bool trayMissing = windows_ && windows_->trayMissing();
    QVariantList list;
    for (const WindowMode mode : modeOrder) {
        list.append(QVariantMap{
            {QStringLiteral("mode"), int(mode)},
            {QStringLiteral("title"), windowModeTitle(mode)},
            {QStringLiteral("selected"), windows_ && windows_->windowMode() == mode},
            {QStringLiteral("enabled"), !(mode == WindowMode::Popover && trayMissing)}});
    }
    return list;
}

QString GeneralTab::windowModeNote() const {
    return windows_ && windows_->trayMissing()
               ? QStringLiteral("当前桌面没有系统托盘，面板只能在独立窗口或置顶窗口中显示。")
               : QString();
}

bool GeneralTab::launchAtLogin() const {
    return login_ && login_->launchAtLogin();
}

QString GeneralTab::licenceText() {
    return ThirdPartyLicenses::text();
}

void GeneralTab::chooseWindowMode(int mode) {
    // A dimmed option that still gets a tap (a key, a test) changes nothing.
    if (windows_ && windows_->trayMissing() && mode == int(WindowMode::Popover)) {
        return;
    }
    // The number from QML is compared with the known modes instead of being cast, so an unknown
    // value sets nothing. There is no test for the mode already in use, which lets a repeated tap
    // reach the controller.
    for (const WindowMode known : modeOrder) {
        if (windows_ && int(known) == mode) {
            windows_->setWindowMode(known);
        }
    }
}

void GeneralTab::toggleLaunchAtLogin() {
    // Without a login part nothing is toggled, and the signal below returns the switch to off,
    // which is what launchAtLogin() then reads.
    if (login_) {
        login_->toggle();
    }
    // A refused change leaves the field as it was, so nothing else tells the
    // switch to go back to it.
    Q_EMIT launchAtLoginChanged();
}

void GeneralTab::openDataFolder() {
    // A folder that cannot be made is no reason not to try opening it.
    DataFolder::ensureExists();
    if (desktop_) {
        desktop_->open(QUrl::fromLocalFile(DataFolder::path()));
    }
}

QString GeneralTab::audioPrivacyNote(StateEnums::ASRBackend backend, const QString& remoteAddress) {
    if (backend == StateEnums::ASRBackend::Local) {
        return QStringLiteral(
                   "本地离线语音引擎在本机内存中识别，原始录音音频不上传云端，也不在磁盘落盘；"
                   "其语音模型（约 %1）在首次使用时下载一次。")
            .arg(OfflineModelController::sizeText());
    }
    // Only the host is taken, so a port, a path or user details in the address do not appear in
    // the note. An address typed without a scheme, such as "host/v1", is parsed as a path and has
    // no host; the general wording is used then, as for an empty one.
    const QString host = QUrl(remoteAddress.trimmed()).host();
    const QString service = host.isEmpty() ? QStringLiteral("您配置的语音识别服务")
                                           : QStringLiteral("您配置的语音识别服务（%1）").arg(host);
    return QStringLiteral(
               "当前选用远程语音接口：录音按句切成音频片段，发送到%1识别，不在本机磁盘落盘；"
               "改回本地离线引擎后音频不出本机。")
        .arg(service);
}

QVariantList GeneralTab::privacyNotes() const {
    // The icon names are plain ASCII literals, so fromLatin1 converts them unchanged.
    const auto note = [](const char* icon, const QString& text) {
        return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("text"), text}};
    };
    // Until the settings part is set, the card describes the local engine. The engine is read once
    // and used for both the icon and the text of the first note, so the two cannot disagree.
    const StateEnums::ASRBackend backend =
        backends_ ? backends_->asrBackend() : StateEnums::ASRBackend::Local;
    const QString address = backends_ ? backends_->remoteASRURL() : QString();
    // Only the first note varies, with the engine and address; the other two are fixed texts. A
    // change to privacyNotesChanged's connections therefore concerns the first one alone.
    return {
        note(backend == StateEnums::ASRBackend::Local ? "lock.shield" : "cloud.fill",
             audioPrivacyNote(backend, address)),
        note("network.badge.shield.half.filled",
             QStringLiteral("本地模型模式下，术语解释与纪要生成亦全程离线；云端 API "
                            "模式下仅向您配置的接口发送转写后的文本。")),
        note("key.horizontal",
             QStringLiteral("所有 API Key 均加密存储在系统密钥环（Secret Service）中。")),
    };
}
