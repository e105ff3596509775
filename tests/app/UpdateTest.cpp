// The update check, download and install against a loopback update service,
// with stand-ins for the disk-image, copy and signing tools and for the shell
// that would run the swap script.
#include "BackendTestSupport.h"
#include "RecordingServer.h"

#include "update/AppUpdateTransport.h"
#include "update/StandIns.h"
#include "update/UpdateTempFolder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QProcess>

#include <mutex>

namespace {

using Kind = UpdateUIState::Kind;

// The keys are written out here, so a test that expects a stored value fails if the program saves
// it under another name.
const QString completedKey = QStringLiteral("qmPostUpdateCompletedVersion");
const QString reopenKey = QStringLiteral("qmReopenSettingsAfterAutoUpdate");
const QString dismissedKey = QStringLiteral("qmDismissedUpdateVersion");
constexpr qsizetype block = URLSessionUpdateTransport::writeBlockBytes;

// The parse result is dereferenced unchecked, so the version must be one that SemanticVersion
// accepts; a short "1.2" is fine. No test using this manifest starts a download from its address.
AppReleaseManifest manifest(const char* version) {
    AppReleaseManifest m;
    m.version = *SemanticVersion::parse(QString::fromLatin1(version));
    m.downloadURL = QUrl(QStringLiteral("http://127.0.0.1:9/x.dmg"));
    return m;
}

// Install tests poll this until it is empty, to see that a stopped install cleaned up after
// itself. With no temp folder there is nothing to list and the result is empty too.
QStringList stagingFolders() {
    const auto temp = UpdateTempFolder::path();
    return temp ? QDir(*temp).entryList({QStringLiteral("qm-stage-*")}, QDir::Dirs | QDir::Hidden) : QStringList();
}

// Each test gets its own server, home folder and set of tool scripts. The usual order is
// buildImage(), then announce(), then make(), then a check on the state that make() returned. The
// server's handlers run on other threads than the test, so the reply fields are shared under the
// mutex, while the scripts, being separate processes, report back through files in the home
// folder.
class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.loop.server.Get("/svc/api/public/config", [this](const httplib::Request& req, httplib::Response& res) {
            // Recorded before the hold below, so a request counts as seen even while its answer is
            // being kept back.
            server.record(req);
            // The hold ends when the test clears the flag, or after 4000 waits of 5 ms, about 20
            // seconds, so a test that stops early cannot block this thread for good.
            for (int i = 0; i < 4000 && holdConfig; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Taken after the hold, not before it. The test can therefore change the answer while
            // a request is held, and the request gets whatever is set when it is let go.
            std::scoped_lock lock(mutex);
            res.status = configStatus;
            res.set_content(configBody, "application/json");
        });
        server.loop.server.Get("/svc/downloads/image.dmg", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            std::scoped_lock lock(mutex);
            res.set_content(image, "application/octet-stream");
        });
        // One block at once, then a byte now and then until the test ends.
        server.loop.server.Get("/svc/downloads/slow.dmg", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            // The reply announces ten blocks, and its first write is one block and one byte. That
            // puts the progress just over 0.1, the value the download test waits for, while the
            // rest trickles in too slowly to disturb it.
            res.set_content_provider(size_t(10 * block), "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         // The offset is the number of bytes sent so far, so it is
                                         // zero only on the first call.
                                         if (offset == 0) {
                                             const std::string first(size_t(block + 1), 'q');
                                             sink.write(first.data(), first.size());
                                             return true;
                                         }
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                         sink.write("x", 1);
                                         // Returning false makes httplib abandon the reply. Until
                                         // the server is released the provider keeps being called,
                                         // at one byte every 20 ms or slower.
                                         return !server.released();
                                     });
        });
        // The handlers are registered before the server starts, so no request can arrive ahead of
        // its route.
        ASSERT_TRUE(server.start());

        const QString bin = harness.home() + QStringLiteral("/tools");
        tools.hdiutil = bin + QStringLiteral("/hdiutil");
        tools.ditto = bin + QStringLiteral("/ditto");
        tools.codesign = bin + QStringLiteral("/codesign");
        tools.shell = bin + QStringLiteral("/shell");
        // The image is a tar archive of the bundle; attaching unpacks it.
        // With the gate armed, attaching waits until the test opens it.
        ASSERT_TRUE(StandIns::writeExecutable(
            tools.hdiutil, "started='" + startedMark().toUtf8() + "'; gate='" + gate().toUtf8() + "'\n" +
                               R"SH(case "$1" in
attach)
    touch "$started"
    while [ -e "$gate.armed" ] && [ ! -e "$gate" ]; do sleep 0.02; done
    tar -xf "$6" -C "$5" ;;
detach)
    find "$2" -mindepth 1 -delete ;;
*)  exit 1 ;;
esac
)SH"));
        ASSERT_TRUE(StandIns::writeExecutable(tools.ditto, StandIns::ditto()));
        ASSERT_TRUE(StandIns::writeExecutable(tools.codesign, StandIns::codesign()));
        // Stands in for /bin/sh running the swap script: records its arguments.
        ASSERT_TRUE(StandIns::writeExecutable(
            tools.shell, "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + swapLog().toUtf8() + ".part'\n"
                         "mv '" + swapLog().toUtf8() + ".part' '" + swapLog().toUtf8() + "'\n"));
    }

    // Touched by the attach before it looks at the gate, so once this file exists the install is
    // inside the attach step.
    QString startedMark() const { return harness.home() + QStringLiteral("/attach-started"); }
    // Two files make up the gate. The one with ".armed" added makes the attach wait, and this one
    // lets it go on; unless a test writes the first, the attach runs straight through.
    QString gate() const { return harness.home() + QStringLiteral("/gate"); }
    // Holds each argument followed by a NUL. It is written under a ".part" name and then moved, so
    // a test that sees it can read it whole.
    QString swapLog() const { return harness.home() + QStringLiteral("/swap-arguments"); }
    // Where the running program lives; its name needs quoting in any shell.
    QString runningApp() const { return harness.home() + QStringLiteral("/Apps/Quill mere's \"new\" $HOME.app"); }

    // The download address is relative and must resolve under the service's base, to
    // /svc/downloads/, and not beside the config answer in /svc/api/public/. Without a digest the
    // field is left out of the answer altogether.
    void announce(const char* version, const char* file = "image.dmg", std::optional<QString> sha = {}) {
        QJsonObject body{{QStringLiteral("ok"), true},
                         {QStringLiteral("latest_version"), QString::fromLatin1(version)},
                         {QStringLiteral("download_url"), QStringLiteral("./downloads/") + QLatin1String(file)}};
        if (sha) {
            body.insert(QStringLiteral("dmg_sha256"), *sha);
        }
        // Status and body change under one lock, so a handler cannot send the new status with the
        // old body.
        std::scoped_lock lock(mutex);
        configStatus = 200;
        configBody = Replies::json(body);
    }

    void failWith(int status) {
        std::scoped_lock lock(mutex);
        configStatus = status;
        configBody = "{}";
    }

    // A tar archive of a bundle of our identity and `version`; served as the
    // image and returned as a file.
    QString buildImage(const char* version) {
        const QString folder = harness.home() + QStringLiteral("/image-") + QLatin1String(version);
        // These checks use EXPECT because gtest's ASSERT macros return without a value, which does
        // not compile in a function that returns a string.
        EXPECT_TRUE(StandIns::makeBundle(folder + QStringLiteral("/Quillmere.app"),
                                         StandIns::infoPlist("com.oskel.quillmere", version)));
        const QString archive = folder + QStringLiteral(".tar");
        EXPECT_EQ(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-cf"), archive, QStringLiteral("-C"), folder,
                                                             QStringLiteral("Quillmere.app")}),
                  0);
        const QByteArray bytes = readBytes(archive);
        std::scoped_lock lock(mutex);
        image = bytes.toStdString();
        return archive;
    }

    // A file that cannot be opened reads as empty, so a missing file shows up as a failed
    // comparison in the test.
    static QByteArray readBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    AppState& make(bool standInTools = true) {
        return harness.make([&](AppEnvironment& env) {
            env.updateServiceBaseURL = server.url(QStringLiteral("/svc"));
            if (standInTools) {
                env.installerTools = tools;
            }
            // The path points at the binary inside the bundle. The program derives the bundle to
            // replace from it, which is why the swap test expects plain runningApp() among the
            // arguments.
            env.executablePath = runningApp() + QStringLiteral("/Contents/MacOS/quillmere");
        });
    }

    // Compares the full path, including the /svc prefix.
    int requests(const std::string& path) const {
        int count = 0;
        for (const auto& exchange : server.seen()) {
            count += exchange.path == path ? 1 : 0;
        }
        return count;
    }

    AppHarness harness;
    RecordingServer server;
    AppSelfInstaller::Tools tools;
    std::mutex mutex;
    // Atomic because a handler polls it in a loop without the mutex while the test switches it.
    std::atomic<bool> holdConfig{false};
    int configStatus = 200;
    std::string configBody;
    std::string image;
};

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
    // A fixed time in the past, so the table can tell a time left by an earlier check from one set
    // by the check under test.
    const QDateTime earlier(QDate(2026, 1, 2), QTime(3, 4));
    const auto newer = [this] { announce("9.9.9"); };
    const auto same = [this] { announce("1.0.0"); };
    const auto broken = [this] { failWith(500); };
    // A check by the user reports everything: it shows failures and forgets a dismissed version,
    // so "9.9.9" becomes "" in the second row. A silent check leaves the dismissal alone and hides
    // failures by keeping the state as it was. It still withdraws an offer once the service says
    // the program is up to date, so Available turns into Idle.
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        AppState& state = h.make([&](AppEnvironment& env) {
            // A dead address makes the connection itself fail, which is a different path from the
            // error status that failWith() serves.
            env.updateServiceBaseURL = c.serve ? server.url(QStringLiteral("/svc"))
                                               : RecordingServer::deadAddress(QStringLiteral("/svc"));
        });
        if (c.serve) {
            c.serve();
        }
        state.assignUpdateState(c.before);
        state.assignDismissedUpdateVersion(c.dismissedBefore);
        // The dismissal lives both in the state and in the preferences. Both are set up here, as
        // both are compared after the check.
        if (!c.dismissedBefore.isEmpty()) {
            Preferences::setValue(dismissedKey, c.dismissedBefore);
        }
        std::vector<Kind> seen;
        // Connected after the starting state is assigned, so the list holds just the changes made
        // by the check.
        QObject::connect(&state, &AppStateFields::updateStateChanged, [&] { seen.push_back(state.updateState().kind); });

        ASSERT_TRUE(waitFor(state.checkForUpdates(c.user, false), 10000));

        EXPECT_EQ(state.updateState().kind, c.after);
        // A silent check must not pass through Checking, or the interface would flicker with each
        // one in the background.
        EXPECT_EQ(std::ranges::count(seen, Kind::Checking), c.user ? 1 : 0);
        EXPECT_EQ(state.dismissedUpdateVersion(), c.dismissedAfter);
        EXPECT_EQ(Preferences::value(dismissedKey).toString(), c.dismissedAfter);
        // Rows that began with an offer are left out: after a silent error the state still holds
        // version 1.2, not 9.9.9.
        if (c.after == Kind::Available && c.before.kind != Kind::Available) {
            EXPECT_EQ(state.updateState().versionText(), QStringLiteral("9.9.9"));
        }
        if (c.after == Kind::UpToDate) {
            // A user check stamps the result with the harness's clock, whereas a silent one keeps
            // the time already there.
            EXPECT_EQ(state.updateState().checkedAt, c.user ? h.now : earlier);
        }
        if (c.after == Kind::Failed) {
            EXPECT_TRUE(state.updateState().message.startsWith(c.message)) << state.updateState().message.toStdString();
        }
        // The kind alone could hide a replaced manifest or time, so the whole state is compared
        // wherever a silent check should have changed nothing.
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
    // Set after the first check has finished, which would otherwise be held as well, and before
    // the silent one is sent, so that its answer is still open when the download begins.
    holdConfig = true;
    const QFuture<void> silentCheck = state.checkForUpdates(false, false);

    state.downloadAndInstallUpdate();
    EXPECT_EQ(state.updateState(), UpdateUIState::downloading(offered, 0.02));
    // Both reports lie below the starting value of 0.02 and must not pull the bar back.
    state.reportUpdateDownloadProgress(0.0);
    state.reportUpdateDownloadProgress(0.01);
    EXPECT_EQ(state.updateState(), UpdateUIState::downloading(offered, 0.02));
    ASSERT_TRUE(waitUntil([&] { return state.updateState().progress >= 0.1; }));
    // This second press shows its effect further down, where the server must have seen one request
    // for the image.
    state.downloadAndInstallUpdate();

    // A silent check started before the download that answers during it,
    // and a user check asked for meanwhile, leave the download and its
    // progress alone.
    holdConfig = false;
    ASSERT_TRUE(waitFor(silentCheck));
    // The user check finishes without asking the service, because a download is running.
    ASSERT_TRUE(waitFor(state.checkForUpdates(true, false)));
    EXPECT_EQ(state.updateState().kind, Kind::Downloading);
    EXPECT_GE(state.updateState().progress, 0.1);
    state.reportUpdateDownloadProgress(0.5);
    EXPECT_EQ(state.updateState(), UpdateUIState::downloading(offered, 0.5));
    EXPECT_EQ(requests("/svc/downloads/slow.dmg"), 1);
    // The two requests are the first user check and the held silent one; the check made during the
    // download adds none.
    EXPECT_EQ(requests("/svc/api/public/config"), 2);

    state.cancelUpdateDownload();
    EXPECT_EQ(state.updateState(), UpdateUIState::available(offered));
    EXPECT_FALSE(state.updateDownloadTask);
    // Stands for a report that was already on its way when the download was cancelled. With no
    // download in the state it has to be dropped.
    state.reportUpdateDownloadProgress(0.7);
    // Ends the slow reply, so whatever the cancelled transfer still delivers arrives before the
    // state is read once more.
    server.release();
    settle();
    EXPECT_EQ(state.updateState(), UpdateUIState::available(offered));
    EXPECT_FALSE(Preferences::contains(completedKey));
}

// The image is served intact and only the announced digest disagrees with it, so the failure must
// come from the comparison after the download.
TEST_F(UpdateTest, AnImageThatFailsItsChecksumIsNeverStaged) {
    buildImage("9.9.9");
    announce("9.9.9", "image.dmg", QString(64, QLatin1Char('0')));
    AppState& state = make();
    ASSERT_TRUE(waitFor(state.checkForUpdates(false, false)));

    state.downloadAndInstallUpdate();
    ASSERT_TRUE(waitUntil([&] { return state.updateState().kind == Kind::Failed; }));

    EXPECT_EQ(state.updateState().message,
              QStringLiteral("下载的安装包完整性哈希（SHA256）校验未通过，已自动清理该文件以保障安全。"));
    // The task is cleared along with the failure, so the state does not look as if a download were
    // still running.
    EXPECT_FALSE(state.updateDownloadTask);
    EXPECT_FALSE(QFile::exists(startedMark()));
    EXPECT_FALSE(Preferences::contains(completedKey));
    EXPECT_FALSE(Preferences::contains(reopenKey));
}

TEST_F(UpdateTest, AVerifiedImageIsHandedToTheSwapScriptWithEveryPathAsAnArgumentAndTheProgramQuits) {
    // The digest is taken from the same file whose bytes the server hands out, so the two must
    // agree.
    const QByteArray tarBytes = readBytes(buildImage("9.9.9"));
    announce("9.9.9", "image.dmg",
             QString::fromLatin1(QCryptographicHash::hash(tarBytes, QCryptographicHash::Sha256).toHex()));
    AppState& state = make();
    ASSERT_TRUE(waitFor(state.checkForUpdates(false, false)));

    state.downloadAndInstallUpdate();
    ASSERT_TRUE(waitUntil([&] { return harness.shell->log.contains(QStringLiteral("quit")); }, 20000));

    EXPECT_EQ(Preferences::value(completedKey).toString(), QStringLiteral("9.9.9"));
    EXPECT_TRUE(Preferences::value(reopenKey).toBool());
    EXPECT_TRUE(state.hasHandledTermination());
    // The quit does not wait for the script's process to write its log, so the file may appear a
    // little later.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(swapLog()); }));
    const QList<QByteArray> arguments = readBytes(swapLog()).split('\0');
    ASSERT_EQ(arguments.size(), 10); // nine, and the empty tail after the last separator
    EXPECT_EQ(arguments[0], "-c");
    EXPECT_EQ(arguments[1], AppSelfInstaller::swapScriptText().toUtf8());
    // Index 2 is skipped because sh -c takes that word as $0. The script's own parameters start
    // here, with the process id as $1.
    EXPECT_EQ(arguments[3].toLongLong(), QCoreApplication::applicationPid());
    EXPECT_TRUE(arguments[4].endsWith("/staged/Quillmere.app"));
    EXPECT_EQ(QString::fromUtf8(arguments[5]), runningApp());
    EXPECT_TRUE(arguments[7].endsWith("/QuillmereUpdates/Quillmere-9.9.9.dmg"));
    EXPECT_EQ(arguments[8], "1");
    EXPECT_FALSE(arguments[1].contains(runningApp().toUtf8()));

    // The next launch reopens the settings once.
    EXPECT_TRUE(AppState::consumeReopenSettingsAfterUpdate());
    EXPECT_FALSE(AppState::consumeReopenSettingsAfterUpdate());
}

TEST_F(UpdateTest, AnInstallThatCannotCompleteLeavesNoFlagsAndKeepsRunning) {
    struct Case {
        const char* name;
        bool standInTools;
        QString shell;
        QString reason;
    };
    const Case cases[] = {
        {"the swap script cannot start", true, QStringLiteral("/nonexistent/sh"),
         QStringLiteral("更新包校验或解包失败（无法启动后台更新器：")},
        // This system has no disk-image tool: nothing unverified is ever run.
        {"the system's own tools", false, {}, QStringLiteral("更新包校验或解包失败（挂载 DMG 镜像失败：")},
    };
    const QString imagePath = buildImage("9.9.9");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness h;
        AppState& state = h.make([&](AppEnvironment& env) {
            if (c.standInTools) {
                env.installerTools = tools;
                env.installerTools.shell = c.shell;
            }
            env.executablePath = runningApp() + QStringLiteral("/Contents/MacOS/quillmere");
        });
        const AppReleaseManifest m = manifest("9.9.9");

        ASSERT_TRUE(waitFor(state.installReadyUpdate(m, imagePath), 20000));

        EXPECT_EQ(state.updateState().kind, Kind::Failed);
        EXPECT_TRUE(state.updateState().message.startsWith(c.reason)) << state.updateState().message.toStdString();
        EXPECT_FALSE(Preferences::contains(completedKey));
        EXPECT_FALSE(Preferences::contains(reopenKey));
        EXPECT_FALSE(state.hasHandledTermination());
        EXPECT_FALSE(h.shell->log.contains(QStringLiteral("quit")));
        // Removal of the staging folder may lag behind the future, so it is polled for.
        EXPECT_TRUE(waitUntil([] { return stagingFolders().isEmpty(); }));
    }
}

TEST_F(UpdateTest, CancellingWhileTheImageIsCheckedStopsTheInstall) {
    const QString imagePath = buildImage("9.9.9");
    // Written before the install starts, so the attach is sure to find it and wait.
    ASSERT_TRUE(StandIns::writeFile(gate() + QStringLiteral(".armed"), "x"));
    AppState& state = make();
    const AppReleaseManifest m = manifest("9.9.9");
    const QFuture<void> install = state.installReadyUpdate(m, imagePath);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(startedMark()); }));
    EXPECT_EQ(state.updateState(), UpdateUIState::verifyingAndInstalling(m));

    state.cancelUpdateDownload();
    EXPECT_EQ(state.updateState(), UpdateUIState::available(m));
    // Opened after the cancel, so the attach succeeds too late. The install must then stop before
    // it stores a flag, starts the script or quits.
    ASSERT_TRUE(StandIns::writeFile(gate(), "open"));
    ASSERT_TRUE(waitFor(install, 20000));
    settle();

    EXPECT_EQ(state.updateState(), UpdateUIState::available(m));
    EXPECT_FALSE(Preferences::contains(completedKey));
    EXPECT_FALSE(Preferences::contains(reopenKey));
    EXPECT_FALSE(harness.shell->log.contains(QStringLiteral("quit")));
    EXPECT_FALSE(state.hasHandledTermination());
    EXPECT_FALSE(QFile::exists(swapLog()));
    EXPECT_TRUE(waitUntil([] { return stagingFolders().isEmpty(); }));
}

TEST_F(UpdateTest, QueriesFollowTheStateAndDismissalOnlyHidesTheBand) {
    AppState& state = make();
    const AppReleaseManifest m = manifest("2.3.0");
    struct Case {
        UpdateUIState state;
        bool pending;
        bool busy;
    };
    // An offer is pending in each state that carries a manifest. Busy means that work is under
    // way, so checking is busy without an offer, and readyToInstall has an offer without being
    // busy.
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
    for (const Case& c : cases) {
        state.assignUpdateState(c.state);
        EXPECT_EQ(state.pendingUpdateManifest(), c.pending ? std::optional(m) : std::nullopt) << int(c.state.kind);
        // Nothing has been dismissed yet, so the announced and the pending offer must be the same
        // in every row.
        EXPECT_EQ(state.announcedUpdateManifest(), state.pendingUpdateManifest()) << int(c.state.kind);
        EXPECT_EQ(state.isUpdateBusy(), c.busy) << int(c.state.kind);
    }

    state.assignUpdateState(UpdateUIState::failed(QStringLiteral("x")));
    // A failed state carries no version, so there is nothing to dismiss and nothing may be stored.
    state.dismissUpdate();
    EXPECT_EQ(state.dismissedUpdateVersion(), QString());
    EXPECT_FALSE(Preferences::contains(dismissedKey));

    state.assignUpdateState(UpdateUIState::available(m));
    state.dismissUpdate();
    EXPECT_EQ(state.dismissedUpdateVersion(), QStringLiteral("2.3.0"));
    EXPECT_EQ(Preferences::value(dismissedKey).toString(), QStringLiteral("2.3.0"));
    EXPECT_EQ(state.updateState(), UpdateUIState::available(m));
    // The dismissed offer can still be installed; it is only no longer announced.
    EXPECT_EQ(state.pendingUpdateManifest(), m);
    EXPECT_EQ(state.announcedUpdateManifest(), std::nullopt);

    // The dismissal applies to one version. With 2.3.0 dismissed, 2.3.1 does not match it and is
    // announced again.
    state.assignUpdateState(UpdateUIState::available(manifest("2.3.1")));
    EXPECT_EQ(state.announcedUpdateManifest(), manifest("2.3.1"));
}

} // namespace
