// The update check's outcomes, a download with everything that may happen
// meanwhile, and the queries and dismissal derived from the update state.
#include "AppStateTestAccess.h"
#include "UpdateTestFixture.h"
#include "app/UpdateController.h"
#include "update/AppReleaseManifest.h"

#include <QSignalSpy>

namespace {

using Kind = UpdateUIState::Kind;

TEST_F(UpdateTest, ACheckTurnsTheAnswerIntoTheUpdateState) {
    struct Case {
        const char* name;
        bool user;
        UpdateUIState before;
        std::function<void()> serve; // none: the service is down
        Kind after;
        QString dismissedBefore;
        QString dismissedAfter;
        QString message = {};
    };
    const QDateTime earlier(QDate(2026, 1, 2), QTime(3, 4));
    const auto newer = [this] { announce("9.9.9"); };
    const auto same = [this] { announce("1.0.0"); };
    const auto broken = [this] { failWith(500); };
    // clang-format off
    const Case cases[] = {
        {"user, newer version", true, UpdateUIState::idle(), newer, Kind::Available, "", ""},
        {"user, the dismissed version again", true, UpdateUIState::idle(), newer, Kind::Available, "9.9.9", ""},
        {"user, up to date", true, UpdateUIState::available(manifest("1.2")), same, Kind::UpToDate, "", ""},
        {"user, an error status", true, UpdateUIState::idle(), broken, Kind::Failed, "", "",
         QStringLiteral("更新服务器返回异常状态（HTTP 500），请稍后再试。")},
        {"user, no service", true, UpdateUIState::idle(), {}, Kind::Failed, "", "",
         QStringLiteral("无法连接官方更新服务（")},
        {"silent, newer version, dismissed", false, UpdateUIState::idle(), newer, Kind::Available, "9.9.9", "9.9.9"},
        {"silent, up to date while one was offered", false, UpdateUIState::available(manifest("1.2")), same,
         Kind::Idle, "", ""},
        {"silent, up to date after a user check", false, UpdateUIState::upToDate(earlier), same, Kind::UpToDate,
         "", ""},
        {"silent, an error status", false, UpdateUIState::available(manifest("1.2")), broken, Kind::Available, "",
         ""},
        {"silent, no service", false, UpdateUIState::idle(), {}, Kind::Idle, "", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        AppState& state = h.make([&](AppEnvironment& env) {
            env.updateServiceBaseURL = c.serve
                                           ? server.url(QStringLiteral("/svc"))
                                           : RecordingServer::deadAddress(QStringLiteral("/svc"));
        });
        if (c.serve) {
            c.serve();
        }
        AppStateTestAccess::setUpdateState(state, c.before);
        AppStateTestAccess::setDismissedUpdateVersion(state, c.dismissedBefore);
        if (!c.dismissedBefore.isEmpty()) {
            Preferences::setValue(dismissedKey, c.dismissedBefore);
        }
        std::vector<Kind> seen;
        QObject::connect(state.update(), &UpdateController::updateStateChanged,
                         [&] { seen.push_back(state.update()->updateState().kind); });

        ASSERT_TRUE(waitFor(state.update()->checkForUpdates(c.user, false), 10000));

        EXPECT_EQ(state.update()->updateState().kind, c.after);
        EXPECT_EQ(std::ranges::count(seen, Kind::Checking), c.user ? 1 : 0);
        EXPECT_EQ(state.update()->dismissedUpdateVersion(), c.dismissedAfter);
        EXPECT_EQ(Preferences::value(dismissedKey).toString(), c.dismissedAfter);
        if (c.after == Kind::Available && c.before.kind != Kind::Available) {
            EXPECT_EQ(state.update()->updateState().versionText(), QStringLiteral("9.9.9"));
        }
        if (c.after == Kind::UpToDate) {
            EXPECT_EQ(state.update()->updateState().checkedAt, c.user ? h.now : earlier);
        }
        if (c.after == Kind::Failed) {
            EXPECT_TRUE(state.update()->updateState().message.startsWith(c.message))
                << state.update()->updateState().message.toStdString();
        }
        if (!c.user && c.after == c.before.kind) {
            EXPECT_EQ(state.update()->updateState(), c.before);
        }
    }
}

TEST_F(UpdateTest, ADownloadKeepsItsFloorIgnoresChecksAndSecondPressesAndCancelsBackToTheOffer) {
    announce("9.9.9", "slow.dmg");
    AppState& state = make();
    ASSERT_TRUE(waitFor(state.update()->checkForUpdates(true, false)));
    const AppReleaseManifest offered = *state.update()->pendingUpdateManifest();
    holdConfig = true;
    const QFuture<void> silentCheck = state.update()->checkForUpdates(false, false);

    state.update()->downloadAndInstallUpdate();
    EXPECT_EQ(state.update()->updateState(), UpdateUIState::downloading(offered, 0.02));
    state.update()->reportUpdateDownloadProgress(0.0);
    state.update()->reportUpdateDownloadProgress(0.01);
    EXPECT_EQ(state.update()->updateState(), UpdateUIState::downloading(offered, 0.02));
    ASSERT_TRUE(waitUntil([&] { return state.update()->updateState().progress >= 0.1; }));
    state.update()->downloadAndInstallUpdate();

    // A silent check started before the download that answers during it,
    // and a user check asked for meanwhile, leave the download and its
    // progress alone.
    holdConfig = false;
    ASSERT_TRUE(waitFor(silentCheck));
    ASSERT_TRUE(waitFor(state.update()->checkForUpdates(true, false)));
    EXPECT_EQ(state.update()->updateState().kind, Kind::Downloading);
    EXPECT_GE(state.update()->updateState().progress, 0.1);
    state.update()->reportUpdateDownloadProgress(0.5);
    EXPECT_EQ(state.update()->updateState(), UpdateUIState::downloading(offered, 0.5));
    EXPECT_EQ(requests("/svc/downloads/slow.dmg"), 1);
    EXPECT_EQ(requests("/svc/api/public/config"), 2);

    state.update()->cancelUpdateDownload();
    EXPECT_EQ(state.update()->updateState(), UpdateUIState::available(offered));
    EXPECT_FALSE(state.update()->isRunning());
    state.update()->reportUpdateDownloadProgress(0.7);
    server.release();
    settle();
    EXPECT_EQ(state.update()->updateState(), UpdateUIState::available(offered));
    EXPECT_FALSE(Preferences::contains(completedKey));
}

TEST_F(UpdateTest, QueriesFollowTheStateAndDismissalOnlyHidesTheBand) {
    AppState& state = make();
    const AppReleaseManifest m = manifest("2.3.0");
    struct Case {
        UpdateUIState state;
        bool pending;
        bool busy;
    };
    // clang-format off
    const Case cases[] = {
        {UpdateUIState::idle(), false, false},
        {UpdateUIState::checking(), false, true},
        {UpdateUIState::upToDate(harness.now), false, false},
        {UpdateUIState::available(m), true, false},
        {UpdateUIState::downloading(m, 0.3), true, true},
        {UpdateUIState::verifyingAndInstalling(m), true, true},
        {UpdateUIState::readyToInstall(m, QStringLiteral("/tmp/x.dmg")), true, false},
        {UpdateUIState::failed(QStringLiteral("x")), false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        AppStateTestAccess::setUpdateState(state, c.state);
        EXPECT_EQ(state.update()->pendingUpdateManifest(),
                  c.pending ? std::optional(m) : std::nullopt)
            << int(c.state.kind);
        EXPECT_EQ(state.update()->announcedUpdateManifest(),
                  state.update()->pendingUpdateManifest())
            << int(c.state.kind);
        EXPECT_EQ(state.update()->isUpdateBusy(), c.busy) << int(c.state.kind);
    }

    AppStateTestAccess::setUpdateState(state, UpdateUIState::failed(QStringLiteral("x")));
    state.update()->dismissUpdate();
    EXPECT_EQ(state.update()->dismissedUpdateVersion(), QString());
    EXPECT_FALSE(Preferences::contains(dismissedKey));

    AppStateTestAccess::setUpdateState(state, UpdateUIState::available(m));
    state.update()->dismissUpdate();
    EXPECT_EQ(state.update()->dismissedUpdateVersion(), QStringLiteral("2.3.0"));
    EXPECT_EQ(Preferences::value(dismissedKey).toString(), QStringLiteral("2.3.0"));
    EXPECT_EQ(state.update()->updateState(), UpdateUIState::available(m));
    EXPECT_EQ(state.update()->pendingUpdateManifest(), m);
    EXPECT_EQ(state.update()->announcedUpdateManifest(), std::nullopt);

    AppStateTestAccess::setUpdateState(state, UpdateUIState::available(manifest("2.3.1")));
    EXPECT_EQ(state.update()->announcedUpdateManifest(), manifest("2.3.1"));
}

// The controller on its own, with the hooks it calls into the rest of the
// program: views follow `busy` and `running` by their signals, each told
// once a change, where they once polled a bare job handle.
TEST_F(UpdateTest, BusyAndRunningFollowACheckADownloadAndItsCancelEachToldOnce) {
    announce("9.9.9", "slow.dmg");
    AppEnvironment env;
    env.now = [] { return QDateTime::currentDateTime(); };
    env.updateServiceBaseURL = server.url(QStringLiteral("/svc"));
    int settingsShown = 0;
    UpdateController update(
        env, QStringLiteral("1.0.0"), {},
        {.openGeneralSettings = [&] { ++settingsShown; }, .handleTermination = {}});
    QSignalSpy busy(&update, &UpdateController::busyChanged);
    QSignalSpy running(&update, &UpdateController::runningChanged);

    const QFuture<void> check = update.checkForUpdates(true, true);
    EXPECT_EQ(settingsShown, 1);
    EXPECT_TRUE(update.isUpdateBusy());
    EXPECT_EQ(busy.count(), 1);
    ASSERT_TRUE(waitFor(check));
    EXPECT_EQ(update.updateState().kind, Kind::Available);
    EXPECT_FALSE(update.isUpdateBusy());
    EXPECT_EQ(busy.count(), 2);

    update.downloadAndInstallUpdate();
    EXPECT_TRUE(update.isRunning());
    EXPECT_TRUE(update.isUpdateBusy());
    ASSERT_TRUE(waitUntil([&] { return update.updateState().progress >= 0.1; }));
    EXPECT_EQ(running.count(), 1);
    EXPECT_EQ(busy.count(), 3) << "progress reports are no change of busy";

    update.cancelUpdateDownload();
    EXPECT_FALSE(update.isRunning());
    EXPECT_FALSE(update.isUpdateBusy());
    EXPECT_EQ(running.count(), 2);
    EXPECT_EQ(busy.count(), 4);
    server.release();
    settle();
    EXPECT_EQ(running.count(), 2) << "the cancelled download's end changes nothing";
    EXPECT_EQ(update.updateState().kind, Kind::Available);
}

} // namespace
