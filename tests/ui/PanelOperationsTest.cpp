// What the panel's controls do to a real state on fakes: window modes and
// settings reach the shell, the big button starts and stops a session, a
// source picked while recording restarts it, and the model card starts and
// cancels the model's download.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/WindowController.h"
#include "data/DataFolder.h"
#include "support/LoopbackServer.h"
#include "ui/components/MenuEntry.h"
#include "ui/panel/BannerModel.h"
#include "ui/panel/FooterModel.h"
#include "ui/panel/PanelController.h"
#include "ui/panel/ToolbarModel.h"
#include "ui/shell/PanelParts.h"

#include <gtest/gtest.h>

#include <QVariantMap>

namespace {

using Phase = AppState::Phase;
using Mode = AppState::WindowMode;

// The tests press the models' controls and read the outcome from the state and from the fakes'
// records. Member order matters: the mirror is started while the fixture is constructed, so its
// address is known when the state is made, and it is destroyed last, after the controller and the
// harness that may still be talking to it.
class PanelOperations : public ::testing::Test {
protected:
    void SetUp() override {
        harness.captures->devices = {
            {.id = 1, .uid = QStringLiteral("builtin"), .name = QStringLiteral("内置麦克风")},
            {.id = 2, .uid = QStringLiteral("usb"), .name = QStringLiteral("USB 麦克风")}};
        // The local mirror is the whole list, so a model download started by a test has no other
        // address to try.
        state = &harness.make([this](AppEnvironment& env) {
            env.modelMirrors = QStringList{mirror.url(QStringLiteral("/m")).toString()};
        });
        ASSERT_TRUE(DataFolder::ensureExists());
        // The fake factory makes the remote engine; the offline one would
        // need the real model.
        state->backends()->assignAsrBackend(AppState::ASRBackend::Remote,
                                            AppStateTestAccess::key());
        // The state gets the same list as the fake captures, so a uid chosen in the source menu
        // leads to a device the fake knows.
        state->audioCapture()->assignInputDevices(harness.captures->devices,
                                                  AppStateTestAccess::key());
        controller = std::make_unique<PanelController>(
            panelPartsOf(state->viewParts(), state->environment().shell.get()));
    }

    // Opens a menu as the view does and chooses the row titled `title`.
    static void choose(MenuSource& menu, const QString& title) {
        // Rows are matched by title but chosen by tag, with both read from the same opening of the
        // menu. The first match wins. A title that is not there fails the test without stopping
        // it.
        for (const QVariant& row : menu.open()) {
            const QVariantMap map = row.toMap();
            if (map.value(QStringLiteral("title")).toString() == title) {
                menu.choose(map.value(QStringLiteral("tag")).toInt());
                return;
            }
        }
        ADD_FAILURE() << "no row " << title.toStdString();
    }

    // An empty log gives an empty string, so a comparison simply fails; asking an empty list for
    // its last entry is not allowed.
    QString lastShellEntry() const {
        return harness.shell->log.isEmpty() ? QString() : harness.shell->log.last();
    }

    // A mirror that takes the request and never answers.
    LoopbackServer mirror;
    // A member initializer, so it runs before SetUp asks for the mirror's address. The result is
    // kept and asserted only by the test that needs the download.
    bool mirrorStarted =
        mirror.startRaw([](const QByteArray&) { return LoopbackServer::RawReply{.hang = true}; });
    AppHarness harness;
    AppState* state = nullptr;
    std::unique_ptr<PanelController> controller;
};

TEST_F(PanelOperations, WindowButtonsAndMenuRowsChangeTheModeThroughTheShell) {
    ToolbarModel& toolbar = *controller->toolbar();
    // Detaching picks its mode from this flag, so it is cleared first to get the normal window.
    AppStateTestAccess::setDetachedAlwaysOnTop(*state, false);
    toolbar.detach();
    EXPECT_EQ(state->windows()->windowMode(), Mode::Normal);
    EXPECT_EQ(lastShellEntry(), QStringLiteral("show detached normal"));

    // Pinning changes the open window's mode and also sets the flag, which is what the second
    // detach below relies on.
    toolbar.togglePin();
    EXPECT_EQ(state->windows()->windowMode(), Mode::Floating);
    EXPECT_EQ(lastShellEntry(), QStringLiteral("show detached floating"));
    EXPECT_TRUE(toolbar.floating());
    EXPECT_EQ(toolbar.pinTitle(), QStringLiteral("已置顶"));
    EXPECT_TRUE(state->windows()->detachedAlwaysOnTop());

    toolbar.toPopover();
    EXPECT_EQ(state->windows()->windowMode(), Mode::Popover);
    EXPECT_EQ(lastShellEntry(), QStringLiteral("close detached"));

    // Detaching again remembers the window was kept on top.
    toolbar.detach();
    EXPECT_EQ(state->windows()->windowMode(), Mode::Floating);

    // A checked mode chosen again is set again: its window comes forward.
    const qsizetype before = harness.shell->log.size();
    choose(*controller->moreMenu(), QStringLiteral("置顶窗口"));
    EXPECT_EQ(state->windows()->windowMode(), Mode::Floating);
    EXPECT_GT(harness.shell->log.size(), before);
    choose(*controller->moreMenu(), QStringLiteral("托盘窗口"));
    EXPECT_EQ(state->windows()->windowMode(), Mode::Popover);
}

TEST_F(PanelOperations, SettingsOpenOnTheTabEachControlNames) {
    // Neighbouring cases expect different entries. A press that does nothing would leave the
    // previous entry last and fail, so keep that when adding a case.
    const struct {
        std::function<void()> press;
        const char* shown;
    } cases[] = {
        {[this] { controller->toolbar()->openSettings(); }, "show settings audio"},
        {[this] { controller->toolbar()->openDomainSettings(); }, "show settings domain"},
        {[this] { controller->footer()->openAISettings(); }, "show settings ai"},
        {[this] { controller->banners()->useRemoteEngine(); }, "show settings audio"},
        {[this] { controller->banners()->viewUpdate(); }, "show settings general"},
        {[this] { choose(*controller->moreMenu(), QStringLiteral("行业与词库…")); },
         "show settings domain"},
        {[this] { choose(*controller->sourceMenu(), QStringLiteral("音频设置…")); },
         "show settings audio"},
    };
    for (const auto& c : cases) {
        c.press();
        EXPECT_EQ(lastShellEntry(), QString::fromLatin1(c.shown));
    }
    // The way to the remote engine after a failed model download chooses
    // that engine, and the failure's notice, misleading now, goes; another
    // notice stays.
    const QString failure = QStringLiteral("离线语音模型下载失败：所有镜像均无法连接。");
    // The first notice equals the stored download error and must go; the second is unrelated and
    // must stay. Clearing every notice would fail the second round.
    for (const auto& [notice, stays] :
         {std::pair{failure, false}, std::pair{QStringLiteral("已复制。"), true}}) {
        // The engine is put back to Local in each round, because the previous press switched it to
        // Remote and the check would then prove nothing.
        state->backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
        AppStateTestAccess::setModelDownloadError(*state, failure);
        state->session()->assignNotice(notice, AppStateTestAccess::key());
        controller->banners()->useRemoteEngine();
        EXPECT_EQ(state->backends()->asrBackend(), AppState::ASRBackend::Remote);
        EXPECT_EQ(lastShellEntry(), QStringLiteral("show settings audio"));
        EXPECT_EQ(state->session()->notice().has_value(), stays) << notice.toStdString();
    }
}

TEST_F(PanelOperations, TheBigButtonStartsStopsAndASourcePickedMeanwhileRestarts) {
    FooterModel& footer = *controller->footer();
    EXPECT_EQ(footer.tint().alpha(), 0) << "the style's own blue";
    footer.pressStartStop();
    // The session starts asynchronously, so Running is awaited; if it never comes, the phase's
    // message explains the failure.
    ASSERT_TRUE(waitUntil([&] { return state->session()->phase() == Phase::Running; }))
        << state->session()->phaseMessage().toStdString();
    EXPECT_EQ(footer.startStopTitle(), QStringLiteral("停止"));
    EXPECT_EQ(footer.tint(), QColor::fromRgbF(0.86f, 0.2f, 0.22f));
    EXPECT_TRUE(controller->toolbar()->runningPill());

    choose(*controller->sourceMenu(), QStringLiteral("系统 + 外部声音（USB 麦克风）"));
    EXPECT_EQ(state->session()->source(), AudioSource::systemAndMic(QStringLiteral("usb")));
    // The phase alone may still read Running from the session before the restart. The wait
    // therefore also requires the one microphone that the new source calls for.
    ASSERT_TRUE(waitUntil([&] {
        return state->session()->phase() == Phase::Running && harness.captures->microphoneMade == 1;
    }));
    // The source's uid "usb" was resolved to the id 2 given in the fixture's device list.
    EXPECT_EQ(harness.captures->lastMicrophone->startedOn, 2u);
    EXPECT_EQ(controller->toolbar()->sourceTitle(), QStringLiteral("系统+外部 · USB 麦"));

    // Stopping is checked without waiting: the phase has to be Idle when the shortcut returns.
    footer.startStopShortcut();
    EXPECT_EQ(state->session()->phase(), Phase::Idle);
    EXPECT_EQ(footer.startStopTitle(), QStringLiteral("开始转写"));
}

TEST_F(PanelOperations, TheModelCardStartsAndCancelsTheDownload) {
    // Without the hanging mirror the download would fail by itself, and the cancel below would
    // have nothing to stop.
    ASSERT_TRUE(mirrorStarted);
    BannerModel& banners = *controller->banners();
    state->backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
    AppStateTestAccess::setModelInstalled(*state, false);
    // The prompt changes the wording of the button: with it, the title promises to start listening
    // after the download.
    state->offlineModel()->setNeedsPrompt(true);
    EXPECT_EQ(banners.slotNames(), QStringList{QStringLiteral("localModel")});
    EXPECT_EQ(banners.modelButtonTitle(), QStringLiteral("一键下载并开始伴读"));

    banners.downloadModel();
    // The mirror never answers, so once the download shows as running it stays so until it is
    // cancelled.
    ASSERT_TRUE(waitUntil([&] { return banners.modelDownloading(); }));
    EXPECT_EQ(banners.slotNames(), QStringList{QStringLiteral("localModel")});

    banners.cancelModelDownload();
    // The cancel takes effect asynchronously, so the card is awaited before the slot and the task
    // are checked.
    ASSERT_TRUE(waitUntil([&] { return !banners.modelDownloading(); }));
    // Still missing: the card offers the download again.
    EXPECT_EQ(banners.slotNames(), QStringList{QStringLiteral("localModel")});
    EXPECT_FALSE(state->offlineModel()->isRunning());
}

} // namespace
