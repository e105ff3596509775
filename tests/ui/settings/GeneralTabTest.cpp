#include "ui/settings/GeneralTab.h"
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "data/DataFolder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

namespace {

QStringList selectedTitles(const GeneralTab& tab) {
    QStringList titles;
    for (const QVariant& option : tab.windowModes()) {
        const QVariantMap map = option.toMap();
        if (map[QStringLiteral("selected")].toBool()) {
            titles.append(map[QStringLiteral("title")].toString());
        }
    }
    return titles;
}

TEST(GeneralTab, TheVersionLineNamesTheVersionAndTheTray) {
    EXPECT_EQ(GeneralTab::versionLine(), QStringLiteral("版本 ") + AppState::appVersion() +
                                             QStringLiteral(" · 常驻系统托盘的实时语音伴读、术语解释与结构化纪要工具"));
}

TEST(GeneralTab, TheWindowModeMarkFollowsTheStateWhoeverChangesIt) {
    AppHarness harness;
    AppState& state = harness.make();
    GeneralTab tab;
    tab.setState(&state);
    QSignalSpy marks(&tab, &GeneralTab::windowModesChanged);
    QStringList titles;
    for (const QVariant& option : tab.windowModes()) {
        titles.append(option.toMap()[QStringLiteral("title")].toString());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("托盘窗口"), QStringLiteral("独立窗口"), QStringLiteral("置顶窗口")}));
    EXPECT_EQ(selectedTitles(tab), QStringList{QStringLiteral("托盘窗口")});

    AppStateTestAccess::setWindowMode(state,
                                      AppState::WindowMode::Floating); // as the panel's pin does
    EXPECT_EQ(marks.count(), 1);
    EXPECT_EQ(selectedTitles(tab), QStringList{QStringLiteral("置顶窗口")});
}

TEST(GeneralTab, TheLoginSwitchShowsWhatTheLoginItemIsAfterwards) {
    AppHarness harness;
    AppState& state = harness.make();
    GeneralTab tab;
    tab.setState(&state);
    QSignalSpy switched(&tab, &GeneralTab::launchAtLoginChanged);

    tab.toggleLaunchAtLogin();
    EXPECT_TRUE(tab.launchAtLogin());
    EXPECT_TRUE(harness.loginItem->enabled);
    tab.toggleLaunchAtLogin();
    EXPECT_FALSE(tab.launchAtLogin());

    // A refusal leaves the switch where the login item is, and still tells
    // the switch, which moved when it was tapped.
    harness.loginItem->failWith = QStringLiteral("无法写入自启动项");
    switched.clear();
    tab.toggleLaunchAtLogin();
    EXPECT_FALSE(tab.launchAtLogin());
    EXPECT_GE(switched.count(), 1);
    EXPECT_EQ(state.notice(), QStringLiteral("开机自启设置失败：无法写入自启动项"));
}

TEST(GeneralTab, OpeningTheDataFolderMakesItFirst) {
    AppHarness harness;
    AppState& state = harness.make();
    QDir(DataFolder::path()).removeRecursively();
    GeneralTab tab;
    tab.setState(&state);
    tab.openDataFolder();
    EXPECT_TRUE(QDir(DataFolder::path()).exists());
    tab.openDataFolder();
    ASSERT_EQ(harness.desktop->opened.size(), 2u);
    EXPECT_EQ(harness.desktop->opened.back(), QUrl::fromLocalFile(DataFolder::path()));
}

} // namespace
