// Launch at login through the desktop's autostart entry, in the temporary
// configuration folder each harness brings.
#include "BackendTestSupport.h"

#include "app/LoginItem.h"
#include "app/LoginSwitch.h"
#include "platform/AutostartEntry.h"
#include "update/StandIns.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

namespace {

QString configHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

TEST(AutostartEntry, TheSwitchWritesAndRemovesTheEntryForThisProgram) {
    AppHarness harness;
    AppState& state =
        harness.make([](AppEnvironment& env) { env.loginItem = AppEnvironment::live().loginItem; });
    const QString entry = configHome() + QStringLiteral("/autostart/quillmere.desktop");
    ASSERT_EQ(AutostartEntry::path(), entry);
    ASSERT_FALSE(QFile::exists(entry));

    state.login()->toggle();
    EXPECT_TRUE(state.login()->launchAtLogin());
    const QString text = readText(entry);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") +
                              QCoreApplication::applicationFilePath() + QStringLiteral("\"\n")));
    EXPECT_EQ(state.session()->notice(), std::nullopt);

    state.login()->toggle();
    EXPECT_FALSE(state.login()->launchAtLogin());
    EXPECT_FALSE(QFile::exists(entry));
}

TEST(AutostartEntry, ExecQuotesThePathAsTheDesktopEntryRulesSay) {
    struct Case {
        QString path;
        QString exec; // as written in the file
    };
    // clang-format off
    const Case cases[] = {
        {QStringLiteral("/usr/bin/quillmere"), QStringLiteral("\"/usr/bin/quillmere\"")},
        {QStringLiteral("/opt/my apps/it's/q"), QStringLiteral("\"/opt/my apps/it's/q\"")},
        {QStringLiteral("/a\"b`c$d"), QStringLiteral("\"/a\\\\\"b\\\\`c\\\\$d\"")},
        {QStringLiteral("/back\\slash"), QStringLiteral("\"/back\\\\\\\\slash\"")},
        {QStringLiteral("/100%/%f"), QStringLiteral("\"/100%%/%%f\"")},
        {QStringLiteral("/line\nbreak\ttab"), QStringLiteral("\"/line\\nbreak\\ttab\"")},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(AutostartEntry::execArgument(c.path), c.exec) << c.path.toStdString();
    }
}

TEST(AutostartEntry, TheDesktopsOwnLauncherStartsAPathWithSpacesQuotesAndSigns) {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) {
        GTEST_SKIP() << "GLib's gio tool is not installed";
    }
    AppHarness harness;
    const QString ran = harness.home() + QStringLiteral("/ran");
    // No '%' here: GLib looks the program up before it undoes "%%", so no
    // form of such a path starts under it; the quoting table covers '%'.
    const QString program =
        harness.home() + QStringLiteral("/my apps/Quill mere's \"q\" $HOME `id` \\ (x)/quillmere");
    ASSERT_TRUE(
        StandIns::writeExecutable(program, "printf '%s' \"$0\" > '" + ran.toUtf8() + "'\n"));

    ASSERT_TRUE(AutostartEntry::enable(program));
    QProcess launch;
    launch.start(gio, {QStringLiteral("launch"), AutostartEntry::path()});
    ASSERT_TRUE(launch.waitForFinished(10000));
    ASSERT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();

    ASSERT_TRUE(waitUntil([&] { return !readText(ran).isEmpty(); }));
    EXPECT_EQ(readText(ran), program);
}

TEST(AutostartEntry, AnEntryCountsOnlyWhenTheDesktopWouldStartIt) {
    struct Case {
        const char* name;
        QByteArray text; // null: a folder stands at the entry's name
        bool enabled;
    };
    // clang-format off
    const Case cases[] = {
        {"ours", "[Desktop Entry]\nType=Application\nExec=\"/x\"\nX-GNOME-Autostart-enabled=true\n", true},
        {"hidden", "[Desktop Entry]\nType=Application\nExec=\"/x\"\nHidden=true\n", false},
        {"switched off", "[Desktop Entry]\nExec=\"/x\"\nX-GNOME-Autostart-enabled = false\n", false},
        {"hidden only in an action", "[Desktop Entry]\nExec=\"/x\"\n[Desktop Action a]\nHidden=true\n", true},
        {"a folder", QByteArray(), false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness harness;
        if (c.text.isNull()) {
            ASSERT_TRUE(QDir().mkpath(AutostartEntry::path()));
        } else {
            ASSERT_TRUE(StandIns::writeFile(AutostartEntry::path(), c.text));
        }
        EXPECT_EQ(AutostartEntry::isEnabled(), c.enabled);
    }
}

TEST(AutostartEntry, AnUnwritableFolderIsReportedAndTheSwitchStaysOff) {
    AppHarness harness;
    AppState& state =
        harness.make([](AppEnvironment& env) { env.loginItem = AppEnvironment::live().loginItem; });
    // A file where the autostart folder belongs: no permission bit lets even
    // an administrator make the folder there.
    ASSERT_TRUE(StandIns::writeFile(configHome() + QStringLiteral("/autostart"), "not a folder"));

    state.login()->toggle();

    EXPECT_FALSE(state.login()->launchAtLogin());
    EXPECT_EQ(state.session()->notice(), QStringLiteral("开机自启设置失败：无法创建文件夹 ") + configHome() +
                                  QStringLiteral("/autostart"));
}

} // namespace
