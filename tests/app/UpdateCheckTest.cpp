// The update check's outcomes, a download with everything that may happen
// meanwhile, and the queries and dismissal derived from the update state.
#include "UpdateTestFixture.h"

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
        state.assignUpdateState(c.before);
        state.assignDismissedUpdateVersion(c.dismissedBefore);
        if (!c.dismissedBefore.isEmpty()) {
            Preferences::setValue(dismissedKey, c.dismissedBefore);
        }
        std::vector<Kind> seen;
        QObject::connect(&state, &AppStateFields::updateStateChanged,
                         [&] { seen.push_back(state.updateState().kind); });

        ASSERT_TRUE(waitFor(state.checkForUpdates(c.user, false), 10000));

        EXPECT_EQ(state.updateState().kind, c.after);
        EXPECT_EQ(std::ranges::count(seen, Kind::Checking), c.user ? 1 : 0);
        EXPECT_EQ(state.dismissedUpdateVersion(), c.dismissedAfter);
        EXPECT_EQ(Preferences::value(dismissedKey).toString(), c.dismissedAfter);
        if (c.after == Kind::Available && c.before.kind != Kind::Available) {
            EXPECT_EQ(state.updateState().versionText(), QStringLiteral("9.9.9"));
        }
        if (c.after == Kind::UpToDate) {
            EXPECT_EQ(state.updateState().checkedAt, c.user ? h.now : earlier);
        }
        if (c.after == Kind::Failed) {
            EXPECT_TRUE(state.updateState().message.startsWith(c.message))
                << state.updateState().message.toStdString();
        }
        if (!c.user && c.after == c.before.kind) {
            EXPECT_EQ(state.updateState(), c.before);
        }
    }
}

TEST_F(UpdateTest, ADownloadKeepsItsFloorIgnoresChecksAndSecondPressesAndCancelsBackToTheOffer) {
    announce("9.9.9", "slow.dmg");
    AppState& state = make();
    ASSERT_TRUE(waitFor(state.checkForUpdates(true, false)));
    const AppReleaseManifest offered = *state.pendingUpdateManifest();
    holdConfig = true;
    const QFuture<void> silentCheck = state.checkForUpdates(false, false);

    state.downloadAndInstallUpdate();
    EXPECT_EQ(state.updateState(), UpdateUIState::downloading(offered, 0.02));
    state.reportUpdateDownloadProgress(0.0);
    state.reportUpdateDownloadProgress(0.01);
    EXPECT_EQ(state.updateState(), UpdateUIState::downloading(offered, 0.02));
    ASSERT_TRUE(waitUntil([&] { return state.updateState().progress >= 0.1; }));
    state.downloadAndInstallUpdate();

    // A silent check started before the download that answers during it,
    // and a user check asked for meanwhile, leave the download and its
    // progress alone.
    holdConfig = false;
    ASSERT_TRUE(waitFor(silentCheck));
    ASSERT_TRUE(waitFor(state.checkForUpdates(true, false)));
    EXPECT_EQ(state.updateState().kind, Kind::Downloading);
    EXPECT_GE(state.updateState().progress, 0.1);
    state.reportUpdateDownloadProgress(0.5);
    EXPECT_EQ(state.updateState(), UpdateUIState::downloading(offered, 0.5));
    EXPECT_EQ(requests("/svc/downloads/slow.dmg"), 1);
    EXPECT_EQ(requests("/svc/api/public/config"), 2);

    state.cancelUpdateDownload();
    EXPECT_EQ(state.updateState(), UpdateUIState::available(offered));
    EXPECT_FALSE(state.updateDownloadTask);
    state.reportUpdateDownloadProgress(0.7);
    server.release();
    settle();
    EXPECT_EQ(state.updateState(), UpdateUIState::available(offered));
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
        state.assignUpdateState(c.state);
        EXPECT_EQ(state.pendingUpdateManifest(), c.pending ? std::optional(m) : std::nullopt)
            << int(c.state.kind);
        EXPECT_EQ(state.announcedUpdateManifest(), state.pendingUpdateManifest())
            << int(c.state.kind);
        EXPECT_EQ(state.isUpdateBusy(), c.busy) << int(c.state.kind);
    }

    state.assignUpdateState(UpdateUIState::failed(QStringLiteral("x")));
    state.dismissUpdate();
    EXPECT_EQ(state.dismissedUpdateVersion(), QString());
    EXPECT_FALSE(Preferences::contains(dismissedKey));

    state.assignUpdateState(UpdateUIState::available(m));
    state.dismissUpdate();
    EXPECT_EQ(state.dismissedUpdateVersion(), QStringLiteral("2.3.0"));
    EXPECT_EQ(Preferences::value(dismissedKey).toString(), QStringLiteral("2.3.0"));
    EXPECT_EQ(state.updateState(), UpdateUIState::available(m));
    EXPECT_EQ(state.pendingUpdateManifest(), m);
    EXPECT_EQ(state.announcedUpdateManifest(), std::nullopt);

    state.assignUpdateState(UpdateUIState::available(manifest("2.3.1")));
    EXPECT_EQ(state.announcedUpdateManifest(), manifest("2.3.1"));
}

} // namespace
