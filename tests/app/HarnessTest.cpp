/*
 * Checks the test harness itself: its scripted client holds a correction until the test releases
 * or stops it, and two harnesses do not share a data folder. The held calls run on pool threads,
 * while the test thread waits for waitingCount() to reach 1 before it acts.
 */
#include "AppHarness.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentRun>

namespace {

TEST(AppHarness, ScriptedCorrectionsWaitForTheirRelease) {
    AppHarness harness;
    harness.make();
    harness.llm->holdReplies();
    auto client = harness.llm;
    auto first = QtConcurrent::run([client] {
        return client->correctSentence(QStringLiteral("a"), {}, std::nullopt, {}, {});
    });
    // Released any earlier, the reply might find no call to take it; release() then returns false,
    // as the last line shows.
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    EXPECT_TRUE(harness.llm->release(QStringLiteral("A")));
    ASSERT_TRUE(waitFor(first));
    EXPECT_EQ(first.result().value(), QStringLiteral("A"));
    EXPECT_FALSE(harness.llm->release(QStringLiteral("nobody waits")));
}

TEST(AppHarness, AStopEndsAWaitingCorrection) {
    AppHarness harness;
    harness.llm->holdReplies();
    std::stop_source stop;
    auto client = harness.llm;
    auto call = QtConcurrent::run([client, token = stop.get_token()] {
        return client->correctSentence(QStringLiteral("a"), {}, std::nullopt, {}, token);
    });
    ASSERT_TRUE(waitUntil([&] { return harness.llm->waitingCount() == 1; }));
    // No reply is released in this test, so only the stop can end the call.
    stop.request_stop();
    ASSERT_TRUE(waitFor(call));
    ASSERT_FALSE(call.result().has_value());
    EXPECT_TRUE(call.result().error().isCancellation());
    EXPECT_EQ(harness.llm->waitingCount(), 0);
}

TEST(AppHarness, EachHarnessHasItsOwnDataFolder) {
    QString first;
    {
        // Gone before the second harness is made, so a folder name used twice would show.
        AppHarness harness;
        first = harness.dataDir();
    }
    AppHarness second;
    EXPECT_NE(first, second.dataDir());
    EXPECT_TRUE(second.dataDir().startsWith(second.home()));
}

} // namespace
