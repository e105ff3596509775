/*
 * Turns the outcome of draft recovery at startup into standing notices, one topic for sessions
 * that were recovered and another for a draft that could not be archived, so both can stand
 * together.
 */
#include "app/AppState.h"

#include "data/SessionStore.h"

void AppState::reportDraftRecovery(const SessionStore::DraftRecovery& recovery) {
    using Topic = StandingNotices::Topic;
    if (recovery.recovered.size() == 1) {
        session_->holdNotice(Topic::DraftRecovered,
                   QStringLiteral("已自动恢复上次未归档会话（%1 句），可在「历史会话」查看。")
                       .arg(recovery.recovered.front().lines.size()));
    } else if (recovery.recovered.size() > 1) {
        qsizetype lines = 0;
        for (const SavedSession& session : recovery.recovered) {
            // Two recovered sessions of 12 and 30 lines are reported as 2 sessions with 42 lines
            // in all.
            lines += session.lines.size();
        }
        session_->holdNotice(Topic::DraftRecovered,
                   QStringLiteral("已自动恢复 %1 个未归档会话（共 %2 句），可在「历史会话」查看。")
                       .arg(recovery.recovered.size())
                       .arg(lines));
    }
    // The case with a line count is tested first, because the next branch would also match it and
    // leave the count out. Passing both strings to one arg call keeps a percent sign in the reason
    // from being read as a placeholder.
    if (recovery.keptAs && recovery.keptLines) {
        session_->holdNotice(
            Topic::DraftKept,
            QStringLiteral("上次未归档的会话（%1 句）未能存入历史：%2。已原样保留为数据文件夹中的 "
                           "%3，不会被覆盖；空间或权限恢复后，下次启动时会自动归档。")
                .arg(*recovery.keptLines)
                .arg(recovery.keptReason, *recovery.keptAs));
    } else if (recovery.keptAs) {
        session_->holdNotice(Topic::DraftKept,
                   QStringLiteral("上次的会话草稿%1，已原样保留为数据文件夹中的 %2，不会被覆盖。")
                       .arg(recovery.keptReason, *recovery.keptAs));
    } else if (recovery.draftSlotHeld) {
        session_->holdNotice(
            Topic::DraftKept,
            QStringLiteral("上次的会话草稿 active_draft.json 未能存入历史（%1），也无法移到一旁；"
                           "为免覆盖，本次运行不会自动保存草稿。")
                .arg(recovery.keptReason));
    }
}
