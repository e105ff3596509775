/*
 * Keeps import results that no draft has taken, one inbox per session, found again as the
 * session's child object. park() merges a result into what waits and emits parked(), and a
 * listener may claim it with take(); what is left after that is announced as a notice.
 */
#include "ui/settings/TermImportInbox.h"

#include "app/LiveSession.h"
#include "data/UserTerms.h"

TermImportInbox& TermImportInbox::of(LiveSession& session) {
    if (auto* inbox = session.findChild<TermImportInbox*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *inbox;
    }
    // The constructor makes the session the parent, so the next findChild() finds this inbox and
    // the session deletes it.
    return *new TermImportInbox(session);
}

TermImportInbox::TermImportInbox(LiveSession& session) : QObject(&session), session_(session) {}

void TermImportInbox::park(const TermFileImport::Outcome& outcome) {
    if (waiting_) {
        waiting_->lines += outcome.lines;
        waiting_->refused += outcome.refused;
    } else {
        waiting_ = outcome;
    }
    Q_EMIT parked();
    // Checked again because a directly connected slot may have called take() during the signal;
    // there is then nothing to announce.
    if (waiting_) {
        session_.showNotice(waitingNotice(*waiting_));
    }
}

std::optional<TermFileImport::Outcome> TermImportInbox::take() {
    // Moving out of the optional alone would leave it engaged with an emptied Outcome, and
    // holdsResult() would stay true.
    return std::exchange(waiting_, std::nullopt);
}

QString TermImportInbox::waitingNotice(const TermFileImport::Outcome& outcome) {
    const QString refusals = TermFileImport::refusalsText(outcome.refused);
    if (outcome.lines.isEmpty()) {
        return QStringLiteral("导入的词表文件未能读取：") + refusals + QStringLiteral("。");
    }
    QString text =
        QStringLiteral("离开「行业与词库」后，导入的词表文件才读取完毕（%1 词），尚未加入词库；"
                       "重新打开设置中的「行业与词库」即可查看并保存。")
            .arg(UserTerms::entries(outcome.lines).size());
    if (!refusals.isEmpty()) {
        text += refusals + QStringLiteral("。");
    }
    return text;
}
