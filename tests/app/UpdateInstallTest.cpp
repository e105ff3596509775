// Staging a downloaded image and handing it to the swap script: the hand-over,
// and the ways an install stops without leaving a trace.
#include "UpdateTestFixture.h"
#include "app/AppEnvironment.h"
#include "app/UpdateController.h"

namespace {

using Kind = UpdateUIState::Kind;

// The announced digest has the length of a SHA-256 in hex, 64 characters, but does not match the
// served image. The download itself succeeds and the comparison is what stops the install.
TEST_F(UpdateTest, AnImageThatFailsItsChecksumIsNeverStaged) {
    buildImage("9.9.9");
    announce("9.9.9", "image.dmg", QString(64, QLatin1Char('0')));
    AppState& state = make();
    ASSERT_TRUE(waitFor(state.update()->checkForUpdates(false, false)));

    state.update()->downloadAndInstallUpdate();
    ASSERT_TRUE(waitUntil([&] { return state.update()->updateState().kind == Kind::Failed; }));

    EXPECT_EQ(
        state.update()->updateState().message,
        QStringLiteral("下载的安装包完整性哈希（SHA256）校验未通过，已自动清理该文件以保障安全。"));
    EXPECT_FALSE(state.update()->isRunning());
    EXPECT_FALSE(QFile::exists(startedMark()));
    EXPECT_FALSE(Preferences::contains(completedKey));
    EXPECT_FALSE(Preferences::contains(reopenKey));
}

TEST_F(UpdateTest,
       AVerifiedImageIsHandedToTheSwapScriptWithEveryPathAsAnArgumentAndTheProgramQuits) {
    const QByteArray tarBytes = readBytes(buildImage("9.9.9"));
    announce("9.9.9", "image.dmg",
             QString::fromLatin1(
                 QCryptographicHash::hash(tarBytes, QCryptographicHash::Sha256).toHex()));
    AppState& state = make();
    ASSERT_TRUE(waitFor(state.update()->checkForUpdates(false, false)));

    state.update()->downloadAndInstallUpdate();
    // The quit comes after the download, the checksum and the staging, hence the longer limit. By
    // then the flags are stored and the session has ended, so both can be read without waiting.
    ASSERT_TRUE(
        waitUntil([&] { return harness.shell->log.contains(QStringLiteral("quit")); }, 20000));

    EXPECT_EQ(Preferences::value(completedKey).toString(), QStringLiteral("9.9.9"));
    EXPECT_TRUE(Preferences::value(reopenKey).toBool());
    EXPECT_TRUE(state.hasHandledTermination());
    // The script runs as its own process and may still be starting when the quit is logged. Its
    // log is renamed into place once written, so a file that exists is complete.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(swapLog()); }));
    // No argument can contain a NUL, so splitting there keeps spaces, quotes and newlines intact.
    const QList<QByteArray> arguments = readBytes(swapLog()).split('\0');
    ASSERT_EQ(arguments.size(), 10); // nine, and the empty tail after the last separator
    EXPECT_EQ(arguments[0], "-c");
    EXPECT_EQ(arguments[1], AppSelfInstaller::swapScriptText().toUtf8());
    // After sh -c and the script text, the next word becomes $0 and the rest $1 onwards. So the
    // script sees the process id as $1, the staged bundle as $2, the running bundle as $3, the
    // image as $5 and the final "1" as $6.
    EXPECT_EQ(arguments[3].toLongLong(), QCoreApplication::applicationPid());
    EXPECT_TRUE(arguments[4].endsWith("/staged/Quillmere.app"));
    EXPECT_EQ(QString::fromUtf8(arguments[5]), runningApp());
    EXPECT_TRUE(arguments[7].endsWith("/QuillmereUpdates/Quillmere-9.9.9.dmg"));
    EXPECT_EQ(arguments[8], "1");
    // This path holds spaces, both kinds of quote and $HOME. Pasted into the script text it would
    // be split or expanded by the shell; as an argument it arrives unchanged.
    EXPECT_FALSE(arguments[1].contains(runningApp().toUtf8()));

    // The next launch reopens the settings once.
    EXPECT_TRUE(UpdateController::consumeReopenSettingsAfterUpdate());
    EXPECT_FALSE(UpdateController::consumeReopenSettingsAfterUpdate());
}

TEST_F(UpdateTest, AnInstallThatCannotCompleteLeavesNoFlagsAndKeepsRunning) {
    // The shell field counts only when standInTools is true; otherwise the environment keeps its
    // default tools. The reason is just the start of the message, and the details after its colon
    // are left unchecked.
    struct Case {
        const char* name;
        bool standInTools;
        QString shell;
        QString reason;
    };
    // clang-format off
    const Case cases[] = {
        {"the swap script cannot start", true, QStringLiteral("/nonexistent/sh"),
         QStringLiteral("更新包校验或解包失败（无法启动后台更新器：")},
        // This system has no disk-image tool: nothing unverified is ever run.
        {"the system's own tools", false, {}, QStringLiteral("更新包校验或解包失败（挂载 DMG 镜像失败：")},
    };
    // clang-format on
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

        // The call takes a file already on disk, so no download comes first. The future finishes
        // on failure too, and the outcome is read from the state.
        ASSERT_TRUE(waitFor(state.update()->installReadyUpdate(m, imagePath), 20000));

        EXPECT_EQ(state.update()->updateState().kind, Kind::Failed);
        EXPECT_TRUE(state.update()->updateState().message.startsWith(c.reason))
            << state.update()->updateState().message.toStdString();
        EXPECT_FALSE(Preferences::contains(completedKey));
        EXPECT_FALSE(Preferences::contains(reopenKey));
        EXPECT_FALSE(state.hasHandledTermination());
        EXPECT_FALSE(h.shell->log.contains(QStringLiteral("quit")));
        EXPECT_TRUE(waitUntil([] { return stagingFolders().isEmpty(); }));
    }
}

TEST_F(UpdateTest, CancellingWhileTheImageIsCheckedStopsTheInstall) {
    const QString imagePath = buildImage("9.9.9");
    // The armed file must exist before the install starts. Without it the attach would unpack at
    // once and leave no dependable moment for the cancel.
    ASSERT_TRUE(StandIns::writeFile(gate() + QStringLiteral(".armed"), "x"));
    AppState& state = make();
    const AppReleaseManifest m = manifest("9.9.9");
    const QFuture<void> install = state.update()->installReadyUpdate(m, imagePath);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(startedMark()); }));
    EXPECT_EQ(state.update()->updateState(), UpdateUIState::verifyingAndInstalling(m));

    // The offer is back as soon as the call returns, although the attach is still held at the
    // gate.
    state.update()->cancelUpdateDownload();
    EXPECT_EQ(state.update()->updateState(), UpdateUIState::available(m));
    // Only now can the attach finish. Its result comes after the cancel and must not revive the
    // install, so the state is read again once the future is done.
    ASSERT_TRUE(StandIns::writeFile(gate(), "open"));
    ASSERT_TRUE(waitFor(install, 20000));
    settle();

    EXPECT_EQ(state.update()->updateState(), UpdateUIState::available(m));
    EXPECT_FALSE(Preferences::contains(completedKey));
    EXPECT_FALSE(Preferences::contains(reopenKey));
    EXPECT_FALSE(harness.shell->log.contains(QStringLiteral("quit")));
    EXPECT_FALSE(state.hasHandledTermination());
    EXPECT_FALSE(QFile::exists(swapLog()));
    EXPECT_TRUE(waitUntil([] { return stagingFolders().isEmpty(); }));
}

// The controller on its own, on hooks that record what it asks of the rest
// of the program: the settings come up before a check asked for from the
// menu goes out, and the session ends before the program quits for the swap.
TEST_F(UpdateTest, OnItsOwnTheSettingsOpenBeforeTheCheckAndTheSessionEndsBeforeTheQuit) {
    const QByteArray tarBytes = readBytes(buildImage("9.9.9"));
    announce("9.9.9", "image.dmg",
             QString::fromLatin1(
                 QCryptographicHash::hash(tarBytes, QCryptographicHash::Sha256).toHex()));
    // Declared before the controller, so it is still alive whenever a hook, which holds a
    // reference to it, runs.
    const auto shell = std::make_shared<RecordingShell>();
    AppEnvironment env;
    env.updateServiceBaseURL = server.url(QStringLiteral("/svc"));
    env.installerTools = tools;
    env.executablePath = runningApp() + QStringLiteral("/Contents/MacOS/quillmere");
    env.shell = shell;
    UpdateController update(
        env, QStringLiteral("1.0.0"), {},
        UpdateController::Hooks{
            .openGeneralSettings =
                [&] {
                    // The count is taken when the hook runs, so a 0 in the entry proves that no
                    // config request had reached the server yet.
                    shell->log << QStringLiteral("open settings, checks asked: %1")
                                      .arg(requests("/svc/api/public/config"));
                },
            .handleTermination = [&] { shell->log << QStringLiteral("end session"); }});

    ASSERT_TRUE(waitFor(update.checkForUpdates(true, true)));
    EXPECT_EQ(update.updateState().kind, Kind::Available);
    update.downloadAndInstallUpdate();
    ASSERT_TRUE(waitUntil([&] { return shell->log.contains(QStringLiteral("quit")); }, 20000));
    // Comparing the whole list checks the number of entries as well as their order.
    EXPECT_EQ(shell->log, (QStringList{QStringLiteral("open settings, checks asked: 0"),
                                       QStringLiteral("end session"), QStringLiteral("quit")}));
    EXPECT_EQ(Preferences::value(completedKey).toString(), QStringLiteral("9.9.9"));
}

} // namespace
