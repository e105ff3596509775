// A notice that still holds stays on the band: a start clears only the
// passing ones, and a held notice goes when what it says no longer holds or
// when the user closes it.
#include "AppStateTestAccess.h"
#include "CoreTestSupport.h"

#include "app/LineEditing.h"
#include "data/UserTerms.h"
#include "support/UnreadableFiles.h"

#include <gtest/gtest.h>

namespace {

using Phase = StateEnums::Phase;

void startRecording(AppState& state) {
    state.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
    ASSERT_TRUE(waitFor(state.start()));
    ASSERT_EQ(state.session()->phase(), Phase::Running);
}

const QString recovered =
    QStringLiteral("已自动恢复上次未归档会话（2 句），可在「历史会话」查看。");

TEST(StandingNotice, TheRecoveryNoticeOutlivesStartsUntilTheUserClosesIt) {
    AppHarness harness;
    SessionStore::saveDraft(
        makeSession({QStringLiteral("一"), QStringLiteral("二")}, harness.now.addDays(-1)));
    AppState& state = harness.make();
    ASSERT_EQ(state.session()->notice(), recovered);

    startRecording(state);
    EXPECT_EQ(state.session()->notice(), recovered);
    state.stop();

    // A passing notice shows over it and, once closed, gives the band back.
    appendLines(state, {QStringLiteral("第三句")});
    state.editing()->copyLineText(state.session()->transcript().at(0).id);
    EXPECT_EQ(state.session()->notice(), QStringLiteral("已复制该句转写到剪贴板。"));
    state.session()->dismissNotice();
    EXPECT_EQ(state.session()->notice(), recovered);

    state.session()->dismissNotice();
    EXPECT_FALSE(state.session()->notice().has_value());
    startRecording(state);
    EXPECT_FALSE(state.session()->notice().has_value()) << "closed by the user, it stays closed";
}

TEST(StandingNotice, TheUnreadableTermsNoticeStaysUntilTheFileReadsAgain) {
    AppHarness harness;
    ASSERT_TRUE(UnreadableFiles::writeBytes(UserTerms::filePath(), UnreadableFiles::gbkList()));
    AppState& state = harness.make();
    ASSERT_TRUE(state.session()->notice().has_value());
    const QString unreadable = *state.session()->notice();
    EXPECT_TRUE(unreadable.contains(QStringLiteral("terms.txt"))) << unreadable.toStdString();

    startRecording(state);
    EXPECT_EQ(state.session()->notice(), unreadable);

    // Saved again as UTF-8 by the user's editor.
    ASSERT_TRUE(UnreadableFiles::writeBytes(UserTerms::filePath(), "Kafka\n"));
    ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
    EXPECT_FALSE(state.session()->notice().has_value()) << "it no longer holds";
}

TEST(StandingNotice, TwoHeldNoticesShowNewestFirstAndEachGoesOnItsOwn) {
    AppHarness harness;
    SessionStore::saveDraft(
        makeSession({QStringLiteral("一"), QStringLiteral("二")}, harness.now.addDays(-1)));
    ASSERT_TRUE(UnreadableFiles::writeBytes(UserTerms::filePath(), UnreadableFiles::gbkList()));
    AppState& state = harness.make();
    const QString unreadable = state.session()->notice().value_or(QString());
    EXPECT_NE(unreadable, recovered);

    // The file reads again: the notice under it comes back.
    ASSERT_TRUE(UnreadableFiles::writeBytes(UserTerms::filePath(), "Kafka\n"));
    ASSERT_TRUE(waitFor(state.domain()->reloadUserTerms()));
    EXPECT_EQ(state.session()->notice(), recovered);
    startRecording(state);
    EXPECT_EQ(state.session()->notice(), recovered);
}

} // namespace
