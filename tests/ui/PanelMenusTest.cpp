// The panel's menus as their rows read when they open (title, check mark,
// separator, command), and what the commands do to a state on fakes.
#include "ui/panel/PanelMenus.h"
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/LoginSwitch.h"
#include "data/Preferences.h"
#include "data/ServiceBaseURL.h"
#include "ui/shell/PanelParts.h"
#include "update/AppReleaseManifest.h"

#include <gtest/gtest.h>

namespace {

using WindowMode = StateEnums::WindowMode;

// One row as text: "✓ title → Command", "—" for a separator.
QStringList rows(const std::vector<PanelMenus::Entry>& entries) {
    // Every row starts with two characters, a check mark or a blank and then a blank, so checked
    // and unchecked rows compare in the same form. Whether a row is enabled or checkable does not
    // show in this text and needs its own test.
    QStringList out;
    for (const PanelMenus::Entry& entry : entries) {
        if (entry.isSeparator) {
            out << QStringLiteral("—");
        } else {
            out << (entry.isChecked ? QStringLiteral("✓ ") : QStringLiteral("  ")) + entry.title +
                       QStringLiteral(" → ") + describe(entry.command);
        }
    }
    return out;
}

// The full list also fixes the positions other tests use: the modes are rows 0 to 2, the update
// entry is row 8 and the login switch is row 10.
TEST(PanelMenus, MoreMenuChecksTheModeAndLoginItem) {
    const auto menu = PanelMenus::more({.windowMode = WindowMode::Normal, .launchAtLogin = true});
    EXPECT_EQ(rows(menu), (QStringList{
                              "  托盘窗口 → SetWindowMode(Popover)",
                              "✓ 独立窗口 → SetWindowMode(Normal)",
                              "  置顶窗口 → SetWindowMode(Floating)",
                              "—",
                              "  音频与转写… → OpenSettings(Audio)",
                              "  AI 模型… → OpenSettings(AI)",
                              "  行业与词库… → OpenSettings(Domain)",
                              "—",
                              "  检查更新… → CheckForUpdates",
                              "  Quillmere 使用手册… → OpenHelpManual",
                              "✓ 开机自动启动 → ToggleLaunchAtLogin",
                              "—",
                              "  退出 Quillmere → Quit",
                          }));
    for (const WindowMode mode : {WindowMode::Popover, WindowMode::Normal, WindowMode::Floating}) {
        const auto entries = PanelMenus::more({.windowMode = mode});
        // Comparing the row with the number of the mode works only while the enum and the menu
        // keep the same order: Popover 0, Normal 1, Floating 2. Exactly one of the three rows is
        // then checked.
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(entries[size_t(row)].isChecked, row == int(mode));
        }
        EXPECT_FALSE(entries[10].isChecked);
    }
}

// Only the popup's row goes, which makes the menu one row shorter and moves each later row up by
// one. Positions such as 8 for the update entry hold only with a tray.
TEST(PanelMenus, WithoutATrayThePopupIsNotOffered) {
    const QStringList menu =
        rows(PanelMenus::more({.windowMode = WindowMode::Normal, .trayMissing = true}));
    EXPECT_EQ(menu.mid(0, 3), (QStringList{"✓ 独立窗口 → SetWindowMode(Normal)",
                                           "  置顶窗口 → SetWindowMode(Floating)", "—"}));
    EXPECT_EQ(menu.size(), rows(PanelMenus::more({})).size() - 1);
}

// A pending version changes the command as well as the title: the row no longer starts a check but
// opens the general settings tab.
TEST(PanelMenus, UpdateEntryOffersThePendingVersion) {
    const auto menu = PanelMenus::more({.pendingVersion = QStringLiteral("2.0.0-beta.1")});
    EXPECT_EQ(rows(menu)[8], "  发现新版本 v2.0.0-beta.1… → OpenSettings(General)");
    EXPECT_EQ(PanelMenus::updateMenuTitle(std::nullopt), "检查更新…");
}

// The entry is greyed out exactly when the general tab's check button is;
// a pending version is always there to be shown.
TEST(PanelMenus, UpdateEntryIsEnabledOnlyWhenACheckCanRun) {
    // The row is enabled when a check can run or a version is pending. The third case has no check
    // available and is enabled by its version alone.
    const struct {
        bool checkAvailable;
        std::optional<QString> pending;
        bool enabled;
    } cases[] = {
        {true, std::nullopt, true},
        {false, std::nullopt, false},
        {false, QStringLiteral("2.0.0"), true},
    };
    for (const auto& c : cases) {
        const auto menu = PanelMenus::more(
            {.pendingVersion = c.pending, .updateCheckAvailable = c.checkAvailable});
        EXPECT_EQ(menu[8].isEnabled, c.enabled) << menu[8].title.toStdString();
    }
}

// With no microphone only the system sound is offered. One microphone adds two rows without its
// name, since there is nothing to tell apart. Two give each row its name in brackets, first all
// microphone rows, then all combined ones, both in the order of the device list.
TEST(PanelMenus, SourceMenuByDeviceCount) {
    const AudioInputDevice usb{.id = 3, .uid = "usb-1", .name = "USB 麦克风"};
    const AudioInputDevice builtIn{.id = 1, .uid = "builtin", .name = "内置麦克风"};
    EXPECT_EQ(
        rows(PanelMenus::source(AudioSource::system(), {})),
        (QStringList{"✓ 系统声音 → SetSource(System, )", "—", "  刷新设备 → RefreshInputDevices",
                     "  音频设置… → OpenSettings(Audio)"}));
    EXPECT_EQ(rows(PanelMenus::source(AudioSource::microphone("usb-1"), {usb})),
              (QStringList{
                  "  系统声音 → SetSource(System, )", "✓ 外部声音 → SetSource(Microphone, usb-1)",
                  "  系统 + 外部声音 → SetSource(SystemAndMic, usb-1)", "—",
                  "  刷新设备 → RefreshInputDevices", "  音频设置… → OpenSettings(Audio)"}));
    // A check needs both the kind and the device to match: the plain row of the built-in
    // microphone and the combined row of the USB one each match only half, so they stay unchecked.
    EXPECT_EQ(
        rows(PanelMenus::source(AudioSource::systemAndMic("builtin"), {usb, builtIn})),
        (QStringList{"  系统声音 → SetSource(System, )",
                     "  外部声音（USB 麦克风） → SetSource(Microphone, usb-1)",
                     "  外部声音（内置麦克风） → SetSource(Microphone, builtin)",
                     "  系统 + 外部声音（USB 麦克风） → SetSource(SystemAndMic, usb-1)",
                     "✓ 系统 + 外部声音（内置麦克风） → SetSource(SystemAndMic, builtin)", "—",
                     "  刷新设备 → RefreshInputDevices", "  音频设置… → OpenSettings(Audio)"}));
    // An unplugged microphone checks nothing.
    for (const auto& entry : PanelMenus::source(AudioSource::microphone("gone"), {usb, builtIn})) {
        // The system row stays unchecked too, so the menu does not pretend that the choice fell
        // back to it.
        EXPECT_FALSE(entry.isChecked) << entry.title.toStdString();
    }
}

TEST(PanelMenus, LanguageAndExportMenus) {
    EXPECT_EQ(rows(PanelMenus::language(StateEnums::AudioLanguage::Zh)),
              (QStringList{"  中英自动 → SetLanguage(Auto)", "✓ 中文 → SetLanguage(Zh)",
                           "  英文 → SetLanguage(En)"}));
    EXPECT_EQ(rows(PanelMenus::exportMenu()),
              (QStringList{"  导出结构化 HTML 纪要（含 AI 总结与术语勘误）… → ExportHTML",
                           "  复制为 Markdown（适配飞书 / Notion / Obsidian） → CopyMarkdown"}));
}

// The rows a screen reader calls checked or not: the choices and the
// settings, never a row that only acts.
TEST(PanelMenus, ChoicesAndSettingsAreCheckableAndActionsAreNot) {
    // Collects titles in menu order. A separator that claimed to be checkable would show up as an
    // extra title and fail the comparisons.
    const auto checkable = [](const std::vector<PanelMenus::Entry>& entries) {
        QStringList titles;
        for (const PanelMenus::Entry& entry : entries) {
            if (entry.isCheckable) {
                titles << entry.title;
            }
        }
        return titles;
    };
    // With default facts the login switch is off and still listed: being checkable does not depend
    // on being checked now.
    EXPECT_EQ(checkable(PanelMenus::more({})),
              (QStringList{"托盘窗口", "独立窗口", "置顶窗口", "开机自动启动"}));
    const AudioInputDevice usb{.id = 3, .uid = "usb-1", .name = "USB 麦克风"};
    EXPECT_EQ(checkable(PanelMenus::source(AudioSource::system(), {usb})),
              (QStringList{"系统声音", "外部声音", "系统 + 外部声音"}));
    EXPECT_EQ(checkable(PanelMenus::language(StateEnums::AudioLanguage::Zh)).size(), 3);
    EXPECT_TRUE(checkable(PanelMenus::exportMenu()).isEmpty());
}

// The facts are a snapshot: each call to moreFactsOf reads the controllers anew, so a change of
// state shows only in facts taken after it.
TEST(PanelMenus, FactsAreReadFromTheStateWhenTheMenuOpens) {
    AppHarness harness;
    AppState& state = harness.make();
    AppStateTestAccess::setWindowMode(state, WindowMode::Floating);
    state.login()->assignLaunchAtLogin(true, AppStateTestAccess::key());
    const auto manifest = AppReleaseManifest{.version = *SemanticVersion::parse("2.3.0"),
                                             .downloadURL = QUrl("https://example.invalid/q.dmg"),
                                             .fullDownloadURL = std::nullopt,
                                             .releaseNotes = {},
                                             .expectedSHA256 = std::nullopt};
    // Still offered after the band was dismissed.
    AppStateTestAccess::setUpdateState(state, UpdateUIState::downloading(manifest, 0.3));
    // The dismissed version is the very one being downloaded, 2.3.0, so a menu that honoured the
    // dismissal would offer nothing here.
    AppStateTestAccess::setDismissedUpdateVersion(state, QStringLiteral("2.3.0"));
    const PanelMenus::MoreFacts facts =
        PanelMenus::moreFactsOf(*state.windows(), *state.login(), *state.update());
    EXPECT_EQ(facts.windowMode, WindowMode::Floating);
    EXPECT_TRUE(facts.launchAtLogin);
    EXPECT_EQ(facts.pendingVersion, QStringLiteral("2.3.0"));
    // A failed update names no version, so the entry goes back to offering a check.
    AppStateTestAccess::setUpdateState(state, UpdateUIState::failed(QStringLiteral("x")));
    EXPECT_EQ(
        PanelMenus::moreFactsOf(*state.windows(), *state.login(), *state.update()).pendingVersion,
        std::nullopt);
}

TEST(PanelMenus, AnUpdateCheckIsAvailableWithAnAddressAndNothingRunning) {
    AppHarness harness;
    AppState& state = harness.make();
    const QString key = QString::fromLatin1(ServiceBaseURL::preferenceKey);
    // Takes new facts at each call, because the address and the update state change between the
    // expectations.
    const auto available = [&state] {
        return PanelMenus::moreFactsOf(*state.windows(), *state.login(), *state.update())
            .updateCheckAvailable;
    };
    // A placeholder address counts as none, as in the general tab.
    Preferences::setValue(key, QStringLiteral("https://quillmere.invalid"));
    EXPECT_FALSE(available());
    Preferences::setValue(key, QStringLiteral("https://svc.example.com/"));
    EXPECT_TRUE(available());
    // The address is still valid, so the running check alone makes the entry unavailable.
    AppStateTestAccess::setUpdateState(state, UpdateUIState::checking());
    EXPECT_FALSE(available());
    // The preference is set through static calls and not through the harness, so it is removed
    // here to keep it from reaching other tests.
    Preferences::remove(key);
}

// Runs commands through the parts a panel gets and looks at what the fakes recorded: addresses
// opened on the desktop, the state of the login item and the log of the shell.
TEST(PanelCommand, HelpLoginItemAndQuitReachTheirSeams) {
    AppHarness harness;
    AppState& state = harness.make();
    // As a panel window hands them to its panel's menus.
    const PanelController::Parts panel =
        panelPartsOf(state.viewParts(), state.environment().shell.get());
    // Only the parts that these commands use are filled in.
    const PanelCommand::Parts on{
        .login = panel.login, .desktop = panel.desktop, .quit = panel.quit};

    // A build without a service has no manual: nothing dead is opened, and
    // the menu's entry says so and cannot be chosen.
    const QString key = QString::fromLatin1(ServiceBaseURL::preferenceKey);
    Preferences::setValue(key, QStringLiteral("https://quillmere.invalid"));
    // The command is run directly, without the menu, so it must itself refuse to open a manual
    // when there is no usable address; a disabled row alone would not be enough.
    PanelCommand::of(PanelCommand::Kind::OpenHelpManual).run(on);
    EXPECT_TRUE(harness.desktop->opened.empty());
    const auto entries = PanelMenus::more(
        PanelMenus::moreFactsOf(*state.windows(), *state.login(), *state.update()));
    // The entry is found by its command, because its title is what changes when no service is
    // configured.
    const auto help = std::ranges::find(
        entries, PanelCommand::of(PanelCommand::Kind::OpenHelpManual), &PanelMenus::Entry::command);
    // The iterator is dereferenced next, so the test must stop here if the entry is not found.
    ASSERT_NE(help, entries.end());
    EXPECT_EQ(help->title, QStringLiteral("Quillmere 使用手册（此版本未配置）"));
    EXPECT_FALSE(help->isEnabled);

    Preferences::setValue(key, QStringLiteral("https://svc.example.com/"));
    PanelCommand::of(PanelCommand::Kind::OpenHelpManual).run(on);
    // A count of 1 also confirms that the earlier run opened nothing, and it guards the access to
    // the first element below.
    ASSERT_EQ(harness.desktop->opened.size(), 1u);
    // The address was stored with a slash at its end, yet only one slash stands before the file
    // name.
    EXPECT_EQ(harness.desktop->opened[0].toString(),
              QStringLiteral("https://svc.example.com/manual.html"));
    Preferences::remove(key);

    // The fake login item starts switched off, so the first toggle turns it on and the second
    // turns it off; one toggle alone could not tell switching from always enabling.
    PanelCommand::of(PanelCommand::Kind::ToggleLaunchAtLogin).run(on);
    EXPECT_TRUE(harness.loginItem->enabled);
    PanelCommand::of(PanelCommand::Kind::ToggleLaunchAtLogin).run(on);
    EXPECT_FALSE(harness.loginItem->enabled);

    // Quit comes last because it marks the state as having handled its termination. The request
    // must also reach the shell, where it is the latest log entry.
    PanelCommand::of(PanelCommand::Kind::Quit).run(on);
    EXPECT_TRUE(state.hasHandledTermination());
    EXPECT_EQ(harness.shell->log.last(), QStringLiteral("quit"));
}

} // namespace
