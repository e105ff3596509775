// The swap script runs for real under /bin/sh, with stand-ins for the copy,
// launch and privileged-runner tools.
#include "update/AppSelfInstaller.h"
#include "update/StandIns.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using AppSelfInstaller::StagedUpdateBundle;

namespace {

const QString workName = QStringLiteral("qm-stage-0123ABCD-4567-89AB-CDEF-0123456789AB");
// Every kind of text a careless script would run or split.
const QString hostileName =
    QStringLiteral("we ird 'q' \"d\" $(touch PWNED1) `touch PWNED2` ;touch PWNED3 -rf");

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pid of a process that has already exited and been reaped.
std::int32_t exitedPid() {
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
    p.waitForStarted();
    const auto pid = std::int32_t(p.processId());
    p.waitForFinished();
    return pid;
}

struct Scenario {
    StagedUpdateBundle bundle;
    QString target;
    QString dmg;
};

class SwapScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        root = scratch.path();
        tools.shell = QStringLiteral("/bin/sh");
        tools.ditto = root + "/bin/ditto";
        tools.open = root + "/bin/open";
        tools.osascript = root + "/bin/osascript";
        ASSERT_TRUE(StandIns::writeExecutable(tools.ditto, StandIns::ditto()));
        ASSERT_TRUE(StandIns::writeExecutable(tools.open, StandIns::open(openLog())));
    }

    QString openLog() const { return root + "/records/open.log"; }

    Scenario scenario(const QString& dirName, bool withOldVersion = true,
                      const char* stagedExtra = nullptr, const QString& work = workName) {
        const QString base = root + "/" + dirName;
        Scenario s;
        s.bundle.workDirectory = base + "/" + work;
        s.bundle.stagedAppURL = s.bundle.workDirectory + "/staged/Quillmere.app";
        s.target = base + "/-Apps/Quillmere.app";
        s.dmg = base + "/-image $(x).dmg";
        EXPECT_TRUE(StandIns::makeBundle(s.bundle.stagedAppURL, "<plist/>"));
        EXPECT_TRUE(StandIns::writeFile(s.bundle.stagedAppURL + "/Contents/VERSION", "new"));
        if (stagedExtra != nullptr) {
            EXPECT_TRUE(StandIns::writeFile(s.bundle.stagedAppURL + "/" + stagedExtra, "x"));
        }
        if (withOldVersion) {
            EXPECT_TRUE(StandIns::makeBundle(s.target, "<plist/>"));
            EXPECT_TRUE(StandIns::writeFile(s.target + "/Contents/VERSION", "old"));
        } else {
            QDir().mkpath(base + "/-Apps");
        }
        EXPECT_TRUE(StandIns::writeFile(s.dmg, "image"));
        QDir().mkpath(root + "/records");
        return s;
    }

    // Runs the script to its end, as the program would start it, optionally
    // behind a prefix (such as a switch of user); returns its exit status.
    int run(const AppSelfInstaller::SwapScriptInvocation& invocation,
            const QStringList& prefix = {}) {
        QProcess p;
        p.setWorkingDirectory(root);
        p.setProcessEnvironment(invocation.environment);
        if (prefix.isEmpty()) {
            p.start(invocation.program, invocation.arguments);
        } else {
            p.start(prefix.front(),
                    prefix.mid(1) + QStringList{invocation.program} + invocation.arguments);
        }
        EXPECT_TRUE(p.waitForFinished(120000)) << p.errorString().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return p.exitCode();
    }

    int run(std::int32_t pid, const Scenario& s, bool relaunch, bool withImage = true) {
        return run(AppSelfInstaller::swapScriptInvocation(
            pid, s.bundle, s.target, withImage ? std::optional(s.dmg) : std::nullopt, relaunch,
            tools));
    }

    QByteArray installed(const Scenario& s) const {
        return readAll(s.target + "/Contents/VERSION");
    }

    void expectNothingRan() const {
        for (const QString& dir : {root, QDir::currentPath()}) {
            EXPECT_EQ(QDir(dir).entryList({"PWNED*"}), QStringList()) << dir.toStdString();
        }
    }

    QTemporaryDir scratch;
    QString root;
    AppSelfInstaller::Tools tools;
};

} // namespace

TEST_F(SwapScriptTest, ReplacesTheOldVersionCleansUpAndRelaunches) {
    const Scenario s = scenario(hostileName);
    EXPECT_EQ(run(exitedPid(), s, true), 0);
    EXPECT_EQ(installed(s), "new");
    EXPECT_FALSE(QFileInfo::exists(s.bundle.workDirectory));
    EXPECT_FALSE(QFileInfo::exists(s.dmg));
    EXPECT_EQ(readAll(openLog()), s.target.toUtf8() + "\n");
    EXPECT_EQ(QDir(root + "/" + hostileName + "/-Apps")
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"Quillmere.app"});
    expectNothingRan();
}

TEST_F(SwapScriptTest, InstallsWhereNothingWasAndKeepsAnUnnamedImageWithoutRelaunch) {
    const Scenario s = scenario("fresh", false);
    EXPECT_EQ(run(exitedPid(), s, false, false), 0);
    EXPECT_EQ(installed(s), "new");
    EXPECT_FALSE(QFileInfo::exists(s.bundle.workDirectory));
    EXPECT_TRUE(QFileInfo::exists(s.dmg));
    EXPECT_FALSE(QFileInfo::exists(openLog()));
}

TEST_F(SwapScriptTest, AFailingCopyPutsTheOldVersionBack) {
    const Scenario s = scenario(hostileName, true, "FAIL_COPY");
    EXPECT_EQ(run(exitedPid(), s, true), 1);
    EXPECT_EQ(installed(s), "old");
    EXPECT_FALSE(QFileInfo::exists(s.bundle.workDirectory));
    EXPECT_TRUE(QFileInfo::exists(s.dmg));
    EXPECT_FALSE(QFileInfo::exists(openLog()));
    expectNothingRan();

    // With no old version, the half-made copy does not stay behind either.
    const Scenario fresh = scenario("fresh", false, "FAIL_COPY");
    EXPECT_EQ(run(exitedPid(), fresh, true), 1);
    EXPECT_FALSE(QFileInfo::exists(fresh.target));
}

TEST_F(SwapScriptTest, OnlyAWorkFolderItRecognisesIsRemoved) {
    const Scenario s = scenario("odd", true, "FAIL_COPY", QStringLiteral("precious"));
    EXPECT_EQ(run(exitedPid(), s, true), 1);
    EXPECT_EQ(installed(s), "old");
    EXPECT_TRUE(QFileInfo::exists(s.bundle.stagedAppURL));
}

TEST_F(SwapScriptTest, RefusesMalformedArgumentsWithoutTouchingAnything) {
    const Scenario s = scenario("args");
    // Argument positions after "-c", the script and its name.
    const std::pair<int, const char*> cases[] = {
        {3, "-1"},  {3, "0"},   {3, "12x"},
        {3, ""},    {4, "-rf"}, {5, "-rf"},
        {6, "-rf"}, {7, "-f"},  {5, "relative/Quillmere.app"},
    };
    for (const auto& [index, value] : cases) {
        auto invocation = AppSelfInstaller::swapScriptInvocation(exitedPid(), s.bundle, s.target,
                                                                 s.dmg, true, tools);
        invocation.arguments[index] = QString::fromUtf8(value);
        EXPECT_EQ(run(invocation), 1) << index << " = " << value;
        EXPECT_EQ(installed(s), "old");
        EXPECT_TRUE(QFileInfo::exists(s.bundle.stagedAppURL));
        EXPECT_TRUE(QFileInfo::exists(s.dmg));
        EXPECT_FALSE(QFileInfo::exists(openLog()));
    }
    auto tooFew =
        AppSelfInstaller::swapScriptInvocation(exitedPid(), s.bundle, s.target, s.dmg, true, tools);
    tooFew.arguments.removeLast();
    EXPECT_EQ(run(tooFew), 1);
    EXPECT_EQ(installed(s), "old");
}

TEST_F(SwapScriptTest, GivesUpWhenTheOldProcessNeverExits) {
    const Scenario s = scenario("stuck");
    QProcess old;
    old.start(QStringLiteral("/bin/sleep"), {QStringLiteral("300")});
    ASSERT_TRUE(old.waitForStarted());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run(std::int32_t(old.processId()), s, true), 1);
    // About 150 waits of a tenth of a second.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 14s);
    old.kill();
    old.waitForFinished();
    EXPECT_EQ(installed(s), "old");
    EXPECT_FALSE(QFileInfo::exists(s.bundle.workDirectory));
    EXPECT_TRUE(QFileInfo::exists(s.dmg));
    EXPECT_FALSE(QFileInfo::exists(openLog()));
}

TEST_F(SwapScriptTest, LaunchReturnsAtOnceAndTheScriptCarriesOn) {
    const Scenario s = scenario(hostileName);
    QProcess old;
    old.start(QStringLiteral("/bin/sleep"), {QStringLiteral("1")});
    ASSERT_TRUE(old.waitForStarted());
    ASSERT_TRUE(AppSelfInstaller::launchSwapScript(std::int32_t(old.processId()), s.bundle,
                                                   s.target, s.dmg, true, tools));
    // The script is still waiting for the old process.
    EXPECT_EQ(installed(s), "old");
    old.waitForFinished();
    for (int i = 0; i < 600 && !QFileInfo::exists(openLog()); ++i) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(readAll(openLog()), s.target.toUtf8() + "\n");
    EXPECT_EQ(installed(s), "new");
    expectNothingRan();

    AppSelfInstaller::Tools missing = tools;
    missing.shell = root + "/bin/no-such-shell";
    const auto failed =
        AppSelfInstaller::launchSwapScript(1, s.bundle, s.target, s.dmg, true, missing);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text.startsWith(QStringLiteral("无法启动后台更新器：")));
}

// Where the target's folder is not writable, the script asks the privileged
// runner. Here the script runs as "nobody" against a root-owned folder; the
// stand-in runner records what it was handed, and the test then plays the
// administrator by running the recorded privileged program as root.
TEST_F(SwapScriptTest, PrivilegedBranchPassesPathsAsArguments) {
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "switching to the user nobody needs root";
    }
    const QString records = root + "/records";
    QDir().mkpath(records);
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(records, QFile::Permissions(0x7777));
    ASSERT_TRUE(StandIns::writeExecutable(tools.osascript, "rec='" + records.toUtf8() + R"SH('
printf '%s\0' "$@" > "$rec/args"
cat > "$rec/stdin"
printf '%s' "$QM_ADMIN_PROGRAM" > "$rec/program"
printf '%s' "$QM_DITTO" > "$rec/ditto"
exit "$(cat -- "$rec/status")"
)SH"));
    const QStringList asNobody = {setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                  "--"};
    // Everything but the target's folder belongs to nobody, as the work
    // folder and the image belong to the user who runs the program.
    const auto giveToNobody = [](const Scenario& sc) {
        const QString base = QFileInfo(sc.bundle.workDirectory).absolutePath();
        return QProcess::execute("chown", {"-R", "nobody:nogroup", "--", base}) == 0 &&
               QProcess::execute(
                   "chown", {"-R", "root:root", "--", QFileInfo(sc.target).absolutePath()}) == 0;
    };
    const auto recordedArgs = [&] {
        QStringList args;
        for (const QByteArray& a : readAll(records + "/args").split('\0')) {
            args << QString::fromUtf8(a);
        }
        args.removeLast(); // after the final separator
        return args;
    };

    // The runner refuses (a wrong password): nothing changes, the work
    // folder goes, nothing is opened.
    const Scenario refused = scenario("refused " + hostileName);
    ASSERT_TRUE(giveToNobody(refused));
    ASSERT_TRUE(StandIns::writeFile(records + "/status", "1"));
    EXPECT_EQ(run(AppSelfInstaller::swapScriptInvocation(exitedPid(), refused.bundle,
                                                         refused.target, refused.dmg, true, tools),
                  asNobody),
              1);
    EXPECT_EQ(recordedArgs(), (QStringList{"-", refused.bundle.stagedAppURL, refused.target,
                                           refused.bundle.workDirectory, refused.dmg}));
    EXPECT_EQ(installed(refused), "old");
    EXPECT_FALSE(QFileInfo::exists(refused.bundle.workDirectory));
    EXPECT_FALSE(QFileInfo::exists(openLog()));

    // The runner succeeds: the script relaunches and leaves the rest to the
    // privileged program.
    const Scenario s = scenario(hostileName);
    ASSERT_TRUE(giveToNobody(s));
    ASSERT_TRUE(StandIns::writeFile(records + "/status", "0"));
    EXPECT_EQ(run(AppSelfInstaller::swapScriptInvocation(exitedPid(), s.bundle, s.target, s.dmg,
                                                         true, tools),
                  asNobody),
              0);
    const QStringList args = recordedArgs();
    EXPECT_EQ(args,
              (QStringList{"-", s.bundle.stagedAppURL, s.target, s.bundle.workDirectory, s.dmg}));
    const QByteArray appleScript = readAll(records + "/stdin");
    EXPECT_TRUE(appleScript.contains("with administrator privileges"));
    EXPECT_TRUE(appleScript.contains("quoted form of"));
    EXPECT_EQ(readAll(records + "/ditto"), tools.ditto.toUtf8());
    EXPECT_EQ(readAll(openLog()), s.target.toUtf8() + "\n");
    EXPECT_EQ(installed(s), "old");

    const QString program = QString::fromUtf8(readAll(records + "/program"));
    ASSERT_FALSE(program.isEmpty());
    const auto runPrivileged = [&](const Scenario& sc, const QString& dmg) {
        return QProcess::execute("/bin/sh",
                                 {"-c", program, "quillmere-updater", sc.bundle.stagedAppURL,
                                  sc.target, sc.bundle.workDirectory, dmg, tools.ditto});
    };
    EXPECT_EQ(runPrivileged(s, s.dmg), 0);
    EXPECT_EQ(installed(s), "new");
    EXPECT_FALSE(QFileInfo::exists(s.bundle.workDirectory));
    EXPECT_FALSE(QFileInfo::exists(s.dmg));
    expectNothingRan();

    // The privileged copy fails: the old version is back in place; without
    // an image path no file is removed.
    const Scenario failing = scenario("failing " + hostileName, true, "FAIL_COPY");
    EXPECT_EQ(runPrivileged(failing, QString()), 1);
    EXPECT_EQ(installed(failing), "old");
    EXPECT_TRUE(QFileInfo::exists(failing.dmg));
}
