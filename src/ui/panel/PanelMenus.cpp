/*
 * Builds the rows of the panel's four menus as plain entries, each pairing a title and its check
 * and enabled marks with a PanelCommand. Nothing is run here: the commands are values that the
 * caller binds to the parts later. For the more menu, the live objects are first read into a
 * MoreFacts, and the rows are made from that alone, so they can be built and compared without any
 * controller. The other menus take their present state as arguments, or need none.
 */
#include "ui/panel/PanelMenus.h"

#include "app/FieldTables.h"
#include "app/LoginSwitch.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"
#include "ui/components/HelpManual.h"
#include "ui/panel/PickerTitles.h"

namespace PanelMenus {

using WindowMode = StateEnums::WindowMode;
using SettingsTab = StateEnums::SettingsTab;
using Kind = PanelCommand::Kind;

namespace {

// Fills the update fields and leaves the others at their defaults, which is enough for
// updateMenuEnabled(); moreFactsOf() adds the rest. A check counts as available when the service
// is configured and no update work is under way.
MoreFacts updateFactsOf(const UpdateController& update) {
    const auto pending = update.pendingUpdateManifest();
    return {
        .pendingVersion = pending ? std::optional(pending->version.description()) : std::nullopt,
        .updateCheckAvailable = update.isUpdateServiceConfigured() && !update.isUpdateBusy(),
    };
}

} // namespace

// Reads everything once, so the rows made from the result agree with each other even if the state
// changes afterwards.
MoreFacts moreFactsOf(const WindowController& windows, const LoginSwitch& login,
                      const UpdateController& update) {
    MoreFacts facts = updateFactsOf(update);
    facts.windowMode = windows.windowMode();
    facts.launchAtLogin = login.launchAtLogin();
    facts.trayMissing = windows.trayMissing();
    facts.manualAvailable = HelpManual::url().has_value();
    return facts;
}

// A pending version "1.2.0" gives "发现新版本 v1.2.0…"; none gives the plain offer to check.
QString updateMenuTitle(const std::optional<QString>& pendingVersion) {
    return pendingVersion ? QStringLiteral("发现新版本 v") + *pendingVersion + QStringLiteral("…")
                          : QStringLiteral("检查更新…");
}

// Branches on the same value as the title, so the two must change together: a row that names a
// found version opens the General settings, and otherwise it starts a check.
PanelCommand updateMenuCommand(const std::optional<QString>& pendingVersion) {
    return pendingVersion ? PanelCommand::settings(SettingsTab::General)
                          : PanelCommand::of(Kind::CheckForUpdates);
}

// A pending version keeps the row enabled even while the service is busy or not configured, since
// the row then just opens the settings.
bool updateMenuEnabled(const MoreFacts& facts) {
    return facts.pendingVersion.has_value() || facts.updateCheckAvailable;
}

// For callers that have the controller and no facts; it goes through the same rule, so the answer
// matches the menu's row.
bool updateMenuEnabled(const UpdateController& update) {
    return updateMenuEnabled(updateFactsOf(update));
}

std::vector<Entry> more(const MoreFacts& facts) {
    // A mode already checked is set again when chosen: that brings its
    // window forward.
    const auto mode = [&facts](WindowMode mode) {
        return Entry{.title = FieldTables::labelOf(FieldTables::windowModes, mode),
                     .isChecked = facts.windowMode == mode,
                     .command = PanelCommand::windowMode(mode),
                     .isCheckable = true};
    };
    const auto tab = [](const QString& title, SettingsTab tab) {
        return Entry{.title = title, .command = PanelCommand::settings(tab)};
    };
    std::vector<Entry> entries;
    // Without a tray the popover row is left out, giving 12 entries instead of 13. If the mode is
    // still Popover then, no mode row is checked.
    if (!facts.trayMissing) {
        entries.push_back(mode(WindowMode::Popover));
    }
    entries.insert(
        entries.end(),
        {
            mode(WindowMode::Normal),
            mode(WindowMode::Floating),
            Entry::separator(),
            tab(QStringLiteral("音频与转写…"), SettingsTab::Audio),
            tab(QStringLiteral("AI 模型…"), SettingsTab::AI),
            tab(QStringLiteral("行业与词库…"), SettingsTab::Domain),
            Entry::separator(),
            {.title = updateMenuTitle(facts.pendingVersion),
             .command = updateMenuCommand(facts.pendingVersion),
             .isEnabled = updateMenuEnabled(facts)},
            {.title = HelpManual::entryTitle(QStringLiteral("Quillmere 使用手册…"),
                                             facts.manualAvailable),
             .command = PanelCommand::of(Kind::OpenHelpManual),
             .isEnabled = facts.manualAvailable},
            {.title = QStringLiteral("开机自动启动"),
             .isChecked = facts.launchAtLogin,
             .command = PanelCommand::of(Kind::ToggleLaunchAtLogin),
             .isCheckable = true},
            Entry::separator(),
            {.title = QStringLiteral("退出 Quillmere"), .command = PanelCommand::of(Kind::Quit)},
        });
    return entries;
}

// Lists the system sound, two rows for each device, a separator and two closing rows: 2n + 4
// entries, so 8 for two devices and 4 for none.
std::vector<Entry> source(const AudioSource& current,
                          const std::vector<AudioInputDevice>& devices) {
    using SourceKind = AudioSource::Kind;
    std::vector<Entry> entries{{.title = QStringLiteral("系统声音"),
                                .isChecked = current.kind == SourceKind::System,
                                .command = PanelCommand::setSource(AudioSource::system()),
                                .isCheckable = true}};
    // With a single device the rows need not name it.
    const bool nameDevices = devices.size() >= 2;
    // Each device has a row of either kind, so both the kind and the uid must match for the check
    // mark; the uid alone would mark two rows.
    const auto row = [&](const QString& plain, const AudioSource& source,
                         const AudioInputDevice& device) {
        // With two devices, one named "USB" reads "外部声音（USB）"; as the single device it reads
        // "外部声音".
        const QString title =
            nameDevices ? plain + QStringLiteral("（") + device.name + QStringLiteral("）") : plain;
        // Compared by uid exactly: a source whose device is gone checks no row.
        const bool checked = current.kind == source.kind && current.deviceUID == device.uid;
        return Entry{.title = title,
                     .isChecked = checked,
                     .command = PanelCommand::setSource(source),
                     .isCheckable = true};
    };
    for (const AudioInputDevice& device : devices) {
        entries.push_back(
            row(QStringLiteral("外部声音"), AudioSource::microphone(device.uid), device));
    }
    // A second pass keeps the rows grouped by kind: devices A and B give external A, external B,
    // then system with A, system with B.
    for (const AudioInputDevice& device : devices) {
        entries.push_back(
            row(QStringLiteral("系统 + 外部声音"), AudioSource::systemAndMic(device.uid), device));
    }
    entries.push_back(Entry::separator());
    // Choosing this does not alter the rows already built; new devices appear in a list built
    // after the refresh.
    entries.push_back({.title = QStringLiteral("刷新设备"),
                       .command = PanelCommand::of(Kind::RefreshInputDevices)});
    entries.push_back({.title = QStringLiteral("音频设置…"),
                       .command = PanelCommand::settings(SettingsTab::Audio)});
    return entries;
}

std::vector<Entry> language(StateEnums::AudioLanguage current) {
    using Language = StateEnums::AudioLanguage;
    std::vector<Entry> entries;
    // This list sets both the choice and the order of the rows. A language left out of it could
    // not be picked, and no row would be checked while it was current.
    for (const Language language : {Language::Auto, Language::Zh, Language::En}) {
        entries.push_back({.title = PickerTitles::languageTitle(language),
                           .isChecked = current == language,
                           .command = PanelCommand::setLanguage(language),
                           .isCheckable = true});
    }
    return entries;
}

// Takes no state, so whether an export may start has to be settled by the caller; PanelController
// asks for these rows only while the export menu is enabled.
std::vector<Entry> exportMenu() {
    return {
        {.title = QStringLiteral("导出结构化 HTML 纪要（含 AI 总结与术语勘误）…"),
         .command = PanelCommand::of(Kind::ExportHTML)},
        {.title = QStringLiteral("复制为 Markdown（适配飞书 / Notion / Obsidian）"),
         .command = PanelCommand::of(Kind::CopyMarkdown)},
    };
}

} // namespace PanelMenus
