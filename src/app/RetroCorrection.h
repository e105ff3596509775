#pragma once

#include "app/LiveLines.h"
#include "app/StateField.h"
#include "app/TaskHandle.h"
#include "app/TranscriptTypes.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>

class LiveCorrection;
class TermRewriter;

// Lines already on screen, corrected again: after new terms arrive, the
// recent lines that mention them; and every 30 s of a session, recent lines
// with uncertain words that no idle pass has asked about. Each pass sends
// its lines to the language model one at a time (CorrectionPass). Owned by
// the application state; main thread only.
class RetroCorrection final : public QObject {
    Q_OBJECT
    // An idle pass runs.
    QM_PROPERTY(bool, running, Running)
    // Lines an idle pass has asked about; no later pass asks again.
    QM_FIELD(QSet<QUuid>, processed, Processed)

public:
    struct Hooks {
        // The language model is busy with what the user waits for
        // (TermExplanation::isLLMBusy): no idle pass starts.
        std::function<bool()> modelBusy;
    };

    // `correction`: the live chain a term pass waits for and the rules every
    // pass follows; `rewriter`: the term list being run over the lines,
    // which a term pass waits for too. Both outlive the part.
    RetroCorrection(LiveCorrection& correction, TermRewriter& rewriter, LiveLines lines,
                    Hooks hooks, QObject* parent = nullptr);

    // The pass for new terms, present while it runs; a newer one cancels it.
    const TaskRef& task() const { return task_; }
    // Starts a pass for these terms on the next turn, cancelling the one
    // under way; nothing while a saved session is reviewed.
    void restart(const QStringList& terms);
    QFuture<void> runIdlePass();
    void markProcessed(const QUuid& lineID);

    // The idle timer runs while a session records (none otherwise).
    void armIdleTimer();
    QTimer* idleTimer() const { return idleTimer_.get(); }
    // A stop cancels both passes and the timer: nothing of the stopped
    // session goes to the model afterwards.
    void stop();
    // Another session comes on screen: both passes end.
    void reset();

private:
    friend class AppStateTestAccess;

    QFuture<void> runTermPass(const QStringList& terms, TaskRef task);
    bool isIdleCandidate(const TranscriptLine& line) const;

    LiveCorrection& correction_;
    TermRewriter& rewriter_;
    const LiveLines lines_;
    const Hooks hooks_;
    TaskRef task_;
    // The idle pass under way, for a stop to cancel.
    TaskRef idleTask_;
    std::unique_ptr<QTimer> idleTimer_;
};
