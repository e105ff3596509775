#include "CoreTestSupport.h"
#include "ProbeProcess.h"
#include "support/CaptureTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <csignal>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

TEST(TerminationForReal, SigtermArchivesEveryLineAndLeavesNoDraft) {
    AppHarness harness;
    Probe probe(100);
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("ready")).has_value());
    probe.send(QStringLiteral("line 第一句"));
    probe.send(QStringLiteral("line 第二句"));
    ASSERT_TRUE(probe.waitForLines(2));
    ASSERT_TRUE(waitUntil([] { return draftOnDisk().has_value(); }));
    // Lines the autosave may not have seen yet.
    probe.send(QStringLiteral("line 第三句"));
    ASSERT_TRUE(probe.waitForLines(3));

    probe.signal(SIGTERM);
    ASSERT_TRUE(probe.waitForExit());
    EXPECT_EQ(probe.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.process().exitCode(), 0);
    EXPECT_TRUE(probe.waitForLine(QStringLiteral("exited")).has_value());

    EXPECT_FALSE(QFile::exists(draftPath()));
    const auto sessions = SessionStore::loadAll();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(texts(sessions.front()),
              (QStringList{QStringLiteral("第一句"), QStringLiteral("第二句"), QStringLiteral("第三句")}));
}

TEST(TerminationForReal, AfterSigkillTheNextStartRecoversTheLastSavedDraft) {
    AppHarness harness;
    {
        Probe probe(100);
        ASSERT_TRUE(probe.waitForLine(QStringLiteral("ready")).has_value());
        probe.send(QStringLiteral("line 甲"));
        probe.send(QStringLiteral("line 乙"));
        ASSERT_TRUE(probe.waitForLines(2));
        ASSERT_TRUE(waitUntil([] {
            const auto draft = draftOnDisk();
            return draft && draft->lines.size() == 2;
        }));
        probe.signal(SIGKILL);
        ASSERT_TRUE(probe.waitForExit());
        EXPECT_EQ(probe.process().exitStatus(), QProcess::CrashExit);
    }
    ASSERT_TRUE(draftOnDisk().has_value());
    EXPECT_TRUE(SessionStore::loadAll().isEmpty());

    Probe next(100);
    EXPECT_EQ(next.waitForLine(QStringLiteral("ready ")),
              QStringLiteral("已自动恢复上次未归档会话（2 句），可在「历史会话」查看。"));
    EXPECT_FALSE(QFile::exists(draftPath()));
    const auto sessions = SessionStore::loadAll();
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(texts(sessions.front()), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));

    // SIGINT ends it the same way; an empty session adds nothing.
    next.signal(SIGINT);
    ASSERT_TRUE(next.waitForExit());
    EXPECT_EQ(next.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(SessionStore::loadAll().size(), 1);
    EXPECT_FALSE(QFile::exists(draftPath()));
}

// A quit while recording stops the system stream before the process ends:
// a stop left on the capture worker would run while the exit tears down the
// sound-server connection. The probe's stop is slowed, so an exit that did
// not wait for it would end first.
TEST(TerminationForReal, SigtermWhileRecordingStopsTheSystemStreamBeforeExit) {
    REQUIRE_PULSE_DAEMON();
    AppHarness harness;
    Probe probe(15000, {QStringLiteral("--live-system-audio"), QStringLiteral("500")});
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("ready")).has_value());
    probe.send(QStringLiteral("record"));
    ASSERT_EQ(probe.waitForLine(QStringLiteral("recording")), QString());
    ASSERT_TRUE(waitUntil([] { return recordStreamCount() == 1; }, 5s));

    probe.signal(SIGTERM);
    ASSERT_TRUE(probe.waitForExit());
    EXPECT_EQ(probe.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.process().exitCode(), 0);
    EXPECT_EQ(probe.remainingLines(),
              (QStringList{QStringLiteral("system capture stopped"), QStringLiteral("exited"),
                           QStringLiteral("nothing stuck")}));
    EXPECT_EQ(recordStreamCount(), 0);
}

} // namespace

namespace {

// A view that never gave the main thread back (a line of megabytes laid out
// in the panel) left SIGTERM unanswered for minutes: the quit now ends in
// its budget anyway, with the draft as the autosave last wrote it.
TEST(TerminationForReal, SigtermEndsInTimeWhileTheMainThreadIsTaken) {
    AppHarness harness;
    Probe probe(100);
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("ready")).has_value());
    probe.send(QStringLiteral("line 第一句"));
    ASSERT_TRUE(probe.waitForLines(1));
    ASSERT_TRUE(waitUntil([] { return draftOnDisk().has_value(); }));
    probe.send(QStringLiteral("block"));
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("blocked")).has_value());

    QElapsedTimer clock;
    clock.start();
    probe.signal(SIGTERM);
    ASSERT_TRUE(probe.waitForExit(20000)) << "SIGTERM went unanswered";
    std::printf("quit with the main thread taken: %lld ms\n",
                static_cast<long long>(clock.elapsed()));
    EXPECT_LE(clock.elapsed(), 3500);
    EXPECT_EQ(probe.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.process().exitCode(), 128 + SIGTERM);
    EXPECT_EQ(texts(draftOnDisk().value()), QStringList{QStringLiteral("第一句")});
}

} // namespace
