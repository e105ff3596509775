#include "app/RetroCorrection.h"

#include "app/CorrectionPass.h"
#include "app/LiveCorrection.h"
#include "app/MainThreadPost.h"
#include "app/TermRewriter.h"
#include "app/TranscriptModel.h"

#include <QMetaObject>

namespace {

// Lines looked at after new terms arrive, and how many of them are sent.
constexpr int recentLines = 35;
constexpr int linesPerPass = 5;
// The idle pass looks at the newest lines only and asks about a few.
constexpr int idleRecentLines = 30;
constexpr int idleLinesPerPass = 3;

QList<TranscriptLine> termCandidates(const LiveCorrection& correction, TermRewriter& rewriter,
                                     const QList<TranscriptLine>& slice, const QStringList& terms) {
    // Parsed once for the whole slice (the list is often the whole term list).
    const std::shared_ptr<const CompiledUserTerms> compiled = rewriter.compiledFor(terms);
    QList<TranscriptLine> candidates;
    for (const TranscriptLine& line : slice) {
        if (correction.mayRewrite(line) && compiled->isMentionedIn(line)) {
            candidates.append(line);
        }
    }
    return candidates;
}

} // namespace

RetroCorrection::RetroCorrection(LiveCorrection& correction, TermRewriter& rewriter,
                                 LiveLines lines, Hooks hooks, QObject* parent)
    : QObject(parent), correction_(correction), rewriter_(rewriter), lines_(std::move(lines)),
      hooks_(std::move(hooks)) {}

void RetroCorrection::restart(const QStringList& terms) {
    // While a saved session is reviewed its lines are the stored file's; a
    // pass started now would rewrite them and a later edit would save that.
    if (terms.isEmpty() || lines_.reviewing()) {
        return;
    }
    if (task_) {
        task_->cancel();
    }
    const TaskRef task = TaskHandle::make();
    task_ = task;
    QMetaObject::invokeMethod(
        this, [this, terms, task] { runTermPass(terms, task); }, Qt::QueuedConnection);
}

QFuture<void> RetroCorrection::runTermPass(const QStringList& terms, TaskRef task) {
    auto pass = std::make_shared<CorrectionPass>(
        correction_, lines_,
        CorrectionPass::Options{
            .logTag = QStringLiteral("retro: "), .withContext = false, .task = std::move(task)});
    // The lines are chosen when the pass begins, and the glossary read then
    // already holds the new terms (they became cards and hotwords before
    // the pass was started).
    auto begin = [this, pass, terms] {
        QList<QUuid> ids;
        const QList<TranscriptLine> candidates =
            termCandidates(correction_, rewriter_, lines_.transcript.newest(recentLines), terms);
        for (const TranscriptLine& line : candidates.mid(0, linesPerPass)) {
            ids.append(line.id);
        }
        pass->begin(std::move(ids));
    };
    // The live chain as it stands now goes first; corrections scheduled
    // later run alongside the pass. A term list still being run over the
    // lines goes first too, so the pass reads the lines as it leaves them.
    auto afterChain = [this, chain = correction_.task(), begin = std::move(begin)]() mutable {
        if (chain) {
            chain->whenFinished(this, std::move(begin));
        } else {
            begin();
        }
    };
    const TaskRef reapplied = rewriter_.lastReapply();
    if (reapplied && !reapplied->isFinished()) {
        reapplied->whenFinished(this, std::move(afterChain));
    } else {
        afterChain();
    }
    return pass->future();
}

QFuture<void> RetroCorrection::runIdlePass() {
    // Live corrections go first, and a local model stays free for an export:
    // the same wait as the explainer's.
    if (running() || hooks_.modelBusy()) {
        return QtFuture::makeReadyFuture();
    }
    QList<TranscriptLine> candidates;
    for (const TranscriptLine& line : lines_.transcript.newest(idleRecentLines)) {
        if (isIdleCandidate(line)) {
            candidates.append(line);
        }
    }
    if (candidates.isEmpty()) {
        return QtFuture::makeReadyFuture();
    }
    QList<QUuid> ids;
    for (const TranscriptLine& line : candidates.mid(0, idleLinesPerPass)) {
        ids.append(line.id);
    }
    // Each line with the one before it as context, and asked about once.
    idleTask_ = TaskHandle::make();
    auto pass = std::make_shared<CorrectionPass>(
        correction_, lines_,
        CorrectionPass::Options{.logTag = QStringLiteral("idle-retro: "),
                                .withContext = true,
                                .asked =
                                    [self = QPointer<RetroCorrection>(this)](const QUuid& id) {
                                        if (self) {
                                            self->markProcessed(id);
                                        }
                                    },
                                .task = idleTask_});
    assignRunning(true);
    pass->begin(std::move(ids));
    return continueOnMainThread(this, pass->future(), [this] { assignRunning(false); });
}

bool RetroCorrection::isIdleCandidate(const TranscriptLine& line) const {
    return correction_.mayRewrite(line) && !line.uncertainWords.isEmpty() &&
           !processed().contains(line.id);
}

void RetroCorrection::markProcessed(const QUuid& lineID) {
    QSet<QUuid> next = processed();
    next.insert(lineID);
    assignProcessed(next);
}

void RetroCorrection::armIdleTimer() {
    idleTimer_ = std::make_unique<QTimer>();
    idleTimer_->setInterval(30000);
    connect(
        idleTimer_.get(), &QTimer::timeout, this, [this] { runIdlePass(); }, Qt::QueuedConnection);
    idleTimer_->start();
}

void RetroCorrection::stop() {
    cancelAndDrop(task_);
    cancelAndDrop(idleTask_);
    if (idleTimer_) {
        idleTimer_->stop();
        idleTimer_.reset();
    }
}

void RetroCorrection::reset() {
    cancelAndDrop(task_);
    cancelAndDrop(idleTask_);
    assignProcessed({});
}
