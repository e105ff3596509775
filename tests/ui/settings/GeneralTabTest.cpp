#include "ui/settings/GeneralTab.h"
#include "app/AppVersion.h"
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "data/DataFolder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

namespace {

// What the tab's view hands it: the parts of the state it shows.
void handParts(GeneralTab& tab, AppState& state) {
    // The session is not handed over, although the notice about a refused login switch is later
    // read from it.
    tab.setWindows(state.windows());
    tab.setBackends(state.backends());
    tab.setLogin(state.login());
    tab.setDesktop(state.desktop());
}

// Returns a list, not a single title, so that two marked modes, or none, fail the comparison just
// as a wrong one does.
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
    EXPECT_EQ(GeneralTab::versionLine(),
              QStringLiteral("版本 ") + AppVersion::current() +
                  QStringLiteral(" · 常驻系统托盘的实时语音伴读、术语解释与结构化纪要工具"));
}

// The privacy card's first statement follows the speech engine as it is
// chosen, and says nothing this build contradicts: the offline model is
// downloaded once; a remote engine's audio leaves the machine.
TEST(GeneralTab, ThePrivacyCardSaysWhereTheAudioGoes) {
    AppHarness harness;
    AppState& state = harness.make();
    GeneralTab tab;
    handParts(tab, state);
    QSignalSpy changed(&tab, &GeneralTab::privacyNotesChanged);
    // Reads the notes anew on each call, so every check sees the text that belongs to the engine
    // and address set just before it.
    const auto first = [&] {
        return tab.privacyNotes().constFirst().toMap().value(QStringLiteral("text")).toString();
    };

    state.backends()->setASRBackend(AppState::ASRBackend::Local);
    EXPECT_TRUE(first().contains(QStringLiteral("不上传")));
    EXPECT_TRUE(first().contains(QStringLiteral("下载一次")));
    EXPECT_TRUE(first().contains(QStringLiteral("228 MB")));
    EXPECT_FALSE(first().contains(QStringLiteral("内置")));

    const struct {
        const char* address;
        const char* named;
    } remotes[] = {
        {"https://api.siliconflow.cn/v1/audio/transcriptions", "（api.siliconflow.cn）"},
        {" http://10.0.0.2:9000/inference ", "（10.0.0.2）"},
        {"", "您配置的语音识别服务识别"},
        {"not an address", "您配置的语音识别服务识别"},
    };
    state.backends()->setASRBackend(AppState::ASRBackend::Remote);
    // Only the host is named: in the second row the blanks, the port and the path are dropped. An
    // empty address and a text with no host fall back to the general phrase, and the note must
    // still say that audio is sent out.
    for (const auto& remote : remotes) {
        // Forgets the signals of the engine switch and of earlier rows. Each address differs from
        // the one before, so exactly one signal is due per row.
        changed.clear();
        state.backends()->setRemoteASRURL(QString::fromUtf8(remote.address));
        EXPECT_EQ(changed.count(), 1) << remote.address;
        EXPECT_TRUE(first().contains(QString::fromUtf8(remote.named))) << first().toStdString();
        EXPECT_TRUE(first().contains(QStringLiteral("发送到"))) << remote.address;
        EXPECT_FALSE(first().contains(QStringLiteral("不上传"))) << remote.address;
    }
    // Only the wording of the first note depends on the engine; the number of notes is still
    // three.
    EXPECT_EQ(tab.privacyNotes().size(), 3);
}

TEST(GeneralTab, TheWindowModeMarkFollowsTheStateWhoeverChangesIt) {
    AppHarness harness;
    AppState& state = harness.make();
    GeneralTab tab;
    handParts(tab, state);
    QSignalSpy marks(&tab, &GeneralTab::windowModesChanged);
    QStringList titles;
    for (const QVariant& option : tab.windowModes()) {
        titles.append(option.toMap()[QStringLiteral("title")].toString());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("托盘窗口"), QStringLiteral("独立窗口"),
                                   QStringLiteral("置顶窗口")}));
    EXPECT_EQ(selectedTitles(tab), QStringList{QStringLiteral("托盘窗口")});

    // The mode is changed in the state, not through the tab, so the mark can only move if the tab
    // listens to the state.
    AppStateTestAccess::setWindowMode(state,
                                      AppState::WindowMode::Floating); // as the panel's pin does
    EXPECT_EQ(marks.count(), 1);
    EXPECT_EQ(selectedTitles(tab), QStringList{QStringLiteral("置顶窗口")});
}

TEST(GeneralTab, TheLoginSwitchShowsWhatTheLoginItemIsAfterwards) {
    AppHarness harness;
    AppState& state = harness.make();
    GeneralTab tab;
    handParts(tab, state);
    QSignalSpy switched(&tab, &GeneralTab::launchAtLoginChanged);

    tab.toggleLaunchAtLogin();
    EXPECT_TRUE(tab.launchAtLogin());
    // Checked on the login item as well as on the tab, since a tab that merely remembered its own
    // switch would pass the line above.
    EXPECT_TRUE(harness.loginItem->enabled);
    tab.toggleLaunchAtLogin();
    EXPECT_FALSE(tab.launchAtLogin());

    // A refusal leaves the switch where the login item is, and still tells
    // the switch, which moved when it was tapped.
    harness.loginItem->failWith = QStringLiteral("无法写入自启动项");
    // The item is off at this point, so the refused tap is an attempt to turn it on. The signals
    // of the two earlier toggles are dropped so that they cannot satisfy the count below.
    switched.clear();
    tab.toggleLaunchAtLogin();
    EXPECT_FALSE(tab.launchAtLogin());
    // At least one signal is needed even though the value stays false: without it the tapped
    // switch would keep showing "on". More than one does no harm.
    EXPECT_GE(switched.count(), 1);
    EXPECT_EQ(state.session()->notice(), QStringLiteral("开机自启设置失败：无法写入自启动项"));
}

TEST(GeneralTab, OpeningTheDataFolderMakesItFirst) {
    AppHarness harness;
    AppState& state = harness.make();
    // Removed after the state is made, so that a folder created during start-up cannot be mistaken
    // for one the tab created.
    QDir(DataFolder::path()).removeRecursively();
    GeneralTab tab;
    handParts(tab, state);
    tab.openDataFolder();
    EXPECT_TRUE(QDir(DataFolder::path()).exists());
    // The second call covers a folder that already exists; it must be opened again all the same.
    tab.openDataFolder();
    // Stops the test here on a wrong count, because back() on an empty container is undefined.
    ASSERT_EQ(harness.desktop->opened.size(), 2u);
    EXPECT_EQ(harness.desktop->opened.back(), QUrl::fromLocalFile(DataFolder::path()));
}

} // namespace
