#include "app/AppState.h"

#include "app/CorrectionRules.h"
#include "data/SessionLog.h"

#include <QMetaObject>
#include <QPointer>
#include <QPromise>

#include <algorithm>

namespace {

// Lines looked at after new terms arrive, and how many of them are sent.
constexpr int recentLines = 35;
constexpr int linesPerPass = 5;

// One term-triggered pass: sends the chosen lines one at a time and writes
// back the answers that still fit the line when they return. Every step runs
// on the main thread; the pass keeps itself alive through the callbacks it
// has handed out. Dropped unfinished (the state went away), it touches
// nothing: its promise then reports itself cancelled.
class TermRetroPass : public std::enable_shared_from_this<TermRetroPass> {
public:
    TermRetroPass(AppState& state, TaskRef task, QStringList terms)
        : state_(&state), task_(std::move(task)), terms_(std::move(terms)) {
        promise_.start();
    }

    QFuture<void> future() { return promise_.future(); }

    void begin() {
        if (!state_ || task_->isCancelled()) {
            end();
            return;
        }
        const QList<TranscriptLine>& lines = state_->transcript().lines();
        const QList<TranscriptLine> candidates =
            state_->termRetroCandidates(lines.mid(std::max<qsizetype>(0, lines.size() - recentLines)), terms_);
        for (const TranscriptLine& line : candidates.mid(0, linesPerPass)) {
            ids_.append(line.id);
        }
        // Built once; it already holds the new terms, which became cards and
        // hotwords before the pass was started.
        glossary_ = state_->correctionTermList(CorrectionRules::glossaryLimit);
        next();
    }

private:
    // Whether the line may still be rewritten by a language model.
    bool untouched(const TranscriptLine& line) const { return state_->mayRewrite(line); }

    // A pass that outlives the live session (the user opened a saved one)
    // writes nothing: the lines on screen then belong to a stored file.
    bool mustEnd() const { return !state_ || task_->isCancelled() || state_->viewingHistory(); }

    void next() {
        for (; index_ < ids_.size(); ++index_) {
            if (mustEnd()) {
                break;
            }
            const std::optional<int> at = state_->transcript().lastIndexOf(ids_.at(index_));
            if (!at || !untouched(state_->transcript().at(*at))) {
                continue;
            }
            const QString sent = state_->transcript().at(*at).text;
            CorrectionRules::Request request{
                .client = state_->llm(),
                .sentence = sent,
                .glossary = glossary_,
                .context = std::nullopt,
                .scene = state_->scenePrompt(),
            };
            CorrectionRules::send(state_, std::move(request), task_->stopToken(),
                                  [self = shared_from_this(), sent](CorrectionRules::Reply reply) {
                self->handleReply(sent, reply);
            });
            return;
        }
        end();
    }

    void handleReply(const QString& sent, const CorrectionRules::Reply& reply) {
        if (!mustEnd() && reply && *reply != sent && CorrectionRules::keepsReplyLength(sent, *reply)) {
            write(sent, *reply);
        }
        ++index_;
        next();
    }

    void write(const QString& sent, const QString& corrected) {
        const std::optional<int> at = state_->transcript().indexOf(ids_.at(index_));
        if (!at) {
            return;
        }
        TranscriptLine line = state_->transcript().at(*at);
        if (!untouched(line) || line.text != sent) {
            return;
        }
        line.text = corrected;
        state_->transcript().replace(*at, line);
        state_->assignDraftDirty(true);
        sessionLog(QStringLiteral("retro: ") + corrected);
    }

    void end() {
        if (ended_) {
            return;
        }
        ended_ = true;
        // The handle stays in retroTask; finishing it only releases waiters.
        task_->finish();
        promise_.finish();
    }

    QPointer<AppState> state_;
    const TaskRef task_;
    const QStringList terms_;
    QStringList glossary_;
    QList<QUuid> ids_;
    qsizetype index_ = 0;
    QPromise<void> promise_;
    bool ended_ = false;
};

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
    auto pass = std::make_shared<TermRetroPass>(*this, std::move(task), terms);
    QFuture<void> done = pass->future();
    if (correctionTask) {
        // The live chain as it stands now goes first; corrections scheduled
        // later run alongside the pass.
        correctionTask->whenFinished(this, [pass] { pass->begin(); });
    } else {
        pass->begin();
    }
    return done;
}

bool AppState::isTermRetroCandidate(const TranscriptLine& line, const QStringList& terms) const {
    return mayRewrite(line) && lineMentionsUserTerm(line, terms);
}

QList<TranscriptLine> AppState::termRetroCandidates(const QList<TranscriptLine>& slice,
                                                    const QStringList& terms) const {
    QList<TranscriptLine> candidates;
    for (const TranscriptLine& line : slice) {
        if (isTermRetroCandidate(line, terms)) {
            candidates.append(line);
        }
    }
    return candidates;
}
