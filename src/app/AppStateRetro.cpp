#include "app/AppState.h"

#include "app/CorrectionPass.h"
#include "app/TermRewriter.h"

#include <QMetaObject>

namespace {

// Lines looked at after new terms arrive, and how many of them are sent.
constexpr int recentLines = 35;
constexpr int linesPerPass = 5;

} // namespace

void AppState::restartRetroTask(const QStringList& terms) {
    // While a saved session is reviewed its lines are the stored file's; a
    // pass started now would rewrite them and a later edit would save that.
    if (terms.isEmpty() || viewingHistory()) {
        return;
    }
    if (retroTask) {
        retroTask->cancel();
    }
    const TaskRef task = TaskHandle::make();
    retroTask = task;
    QMetaObject::invokeMethod(
        this, [this, terms, task] { runRetroCorrectionPass(terms, task); }, Qt::QueuedConnection);
}

QFuture<void> AppState::runRetroCorrectionPass(const QStringList& terms, TaskRef task) {
    if (!task) {
        task = TaskHandle::make();
    }
    auto pass = std::make_shared<CorrectionPass>(
        *this, CorrectionPass::Options{.logTag = QStringLiteral("retro: "),
                                       .withContext = false,
                                       .marksProcessed = false,
                                       .task = std::move(task)});
    // The lines are chosen when the pass begins, and the glossary read then
    // already holds the new terms (they became cards and hotwords before
    // the pass was started).
    auto begin = [this, pass, terms] {
        QList<QUuid> ids;
        const QList<TranscriptLine> candidates =
            termRetroCandidates(transcript().newest(recentLines), terms);
        for (const TranscriptLine& line : candidates.mid(0, linesPerPass)) {
            ids.append(line.id);
        }
        pass->begin(std::move(ids));
    };
    // The live chain as it stands now goes first; corrections scheduled
    // later run alongside the pass. A term list still being run over the
    // lines goes first too, so the pass reads the lines as it leaves them.
    auto afterChain = [this, chain = correctionTask, begin = std::move(begin)]() mutable {
        if (chain) {
            chain->whenFinished(this, std::move(begin));
        } else {
            begin();
        }
    };
    const TaskRef reapplied = termRewriter_->lastReapply();
    if (reapplied && !reapplied->isFinished()) {
        reapplied->whenFinished(this, std::move(afterChain));
    } else {
        afterChain();
    }
    return pass->future();
}

bool AppState::isTermRetroCandidate(const TranscriptLine& line, const QStringList& terms) const {
    return mayRewrite(line) && termRewriter_->compiledFor(terms)->isMentionedIn(line);
}

QList<TranscriptLine> AppState::termRetroCandidates(const QList<TranscriptLine>& slice,
                                                    const QStringList& terms) const {
    // Parsed once for the whole slice (the list is often the whole term list).
    const std::shared_ptr<const CompiledUserTerms> compiled = termRewriter_->compiledFor(terms);
    QList<TranscriptLine> candidates;
    for (const TranscriptLine& line : slice) {
        if (mayRewrite(line) && compiled->isMentionedIn(line)) {
            candidates.append(line);
        }
    }
    return candidates;
}
