#pragma once

// A test that needs a full disk runs again in a child process of its own
// program, inside a private mount namespace (`unshare -rm`) with a small
// tmpfs mounted at a fresh folder; the child finds the folder in
// QUILLMERE_SMALL_FS. Where the machine allows no such namespace the test
// is skipped with the reason.
//
//   TEST(Suite, Name) {
//       if (!SmallFilesystem::inside()) {
//           SMALL_FILESYSTEM_RERUN(2048); // kilobytes
//       }
//       ... the body, with its files under SmallFilesystem::path() ...
//   }
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace SmallFilesystem {

inline QString path() {
    return qEnvironmentVariable("QUILLMERE_SMALL_FS");
}

inline bool inside() {
    return !path().isEmpty();
}

struct Rerun {
    bool ran = false;
    QString why{}; // when it did not run
    int exitCode = -1;
    QString output{};
};

inline Rerun rerunCurrentTest(int kilobytes) {
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        return {.why = QStringLiteral("no private mount namespace here (unshare -rm): ") +
                       QString::fromLocal8Bit(probe.readAllStandardError()).trimmed()};
    }
    static QTemporaryDir mountPoint;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLMERE_SMALL_FS"), mountPoint.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QStringLiteral("unshare"),
        {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("mount -t tmpfs -o size=%1k tmpfs \"$0\" && exec \"$@\"").arg(kilobytes),
         mountPoint.path(), QCoreApplication::applicationFilePath(), filter});
    if (!child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
        return {.ran = true, .exitCode = -1, .output = QString::fromLocal8Bit(child.readAll())};
    }
    return {.ran = true,
            .exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            .output = QString::fromLocal8Bit(child.readAll())};
}

} // namespace SmallFilesystem

#define SMALL_FILESYSTEM_RERUN(kilobytes)                                                          \
    do {                                                                                           \
        const SmallFilesystem::Rerun rerun = SmallFilesystem::rerunCurrentTest(kilobytes);         \
        if (!rerun.ran) {                                                                          \
            GTEST_SKIP() << rerun.why.toStdString();                                               \
        }                                                                                          \
        EXPECT_EQ(rerun.exitCode, 0) << rerun.output.toStdString();                                \
        EXPECT_TRUE(rerun.output.contains(QStringLiteral("[  PASSED  ] 1 test")))                  \
            << rerun.output.toStdString();                                                         \
        return;                                                                                    \
    } while (false)
