#pragma once

#include "app/CompiledUserTerms.h"
#include "app/TaskHandle.h"
#include "app/TranscriptTypes.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <stop_token>

class QThreadPool;
class TranscriptModel;

// The user's term list in compiled form, and the re-application of a term
// list to the lines on screen. Main thread only; compiling a long list and
// running a list over the lines happen on one worker of their own, in the
// order they were asked for, so the windows keep answering whatever the
// size of the list or of the transcript.
class TermRewriter final : public QObject {
public:
    // What the rewriter needs of the rest of the program.
    struct Hooks {
        // The user's term list as it stands.
        std::function<QStringList()> userTerms;
        // A saved session is on screen: its lines are a stored file's.
        std::function<bool()> reviewing;
        // Whether the program may still rewrite the line (LiveCorrection).
        std::function<bool(const TranscriptLine&)> mayRewrite;
        // Lines were rewritten: the draft is saved on its next turn.
        std::function<void()> markDraftDirty;
        // A long list has compiled and is now the one in use.
        std::function<void()> compiled;
    };

    // A list of up to this many UTF-16 units compiles where it is asked for
    // (a few milliseconds at most); a longer one on the worker.
    static constexpr qsizetype inlineCompileLimit = 64 * 1024;

    // The one thread the heavy work runs on, in the order it was asked for.
    static QThreadPool& worker();

    // `transcript`: the lines on screen, which outlive the rewriter.
    TermRewriter(TranscriptModel& transcript, Hooks hooks, QObject* parent = nullptr);
    ~TermRewriter() override;

    // The compiled form of the user's term list. A long list compiles on
    // the worker; until it is in place the form of the list before serves,
    // and the compiled hook is called once it is.
    std::shared_ptr<const CompiledUserTerms> current();

    // The compiled form of any list: the user's when it is that list, else
    // made now.
    std::shared_ptr<const CompiledUserTerms> compiledFor(const QStringList& lines);

    // Runs the list over a snapshot of the lines the program may rewrite
    // and puts the changed texts in place in one step, leaving out lines
    // that changed meanwhile (edited, opened in the editor, deleted,
    // corrected, marked pending). Nothing happens while a saved session is
    // shown. The future finishes once the lines are in place.
    QFuture<void> reapply(const QStringList& lines);
    // The newest re-application (finished when none runs), for work that
    // must see the lines it leaves.
    TaskRef lastReapply() const { return lastReapply_; }

private:
    class Compilation;
    struct Job {
        std::shared_ptr<Compilation> compilation;
        std::shared_ptr<QPromise<void>> promise;
        TaskRef task;
    };
    struct Rewrite {
        QUuid id;
        int row = 0; // where the line stood when it was read
        QString sent;
        QString corrected;
    };

    void install(std::shared_ptr<const CompiledUserTerms> compiled, const QStringList& lines);
    void startNextJob();
    void runJob();
    void publish(const std::vector<Rewrite>& rewrites);
    void endJob();

    TranscriptModel& transcript_;
    const Hooks hooks_;
    std::shared_ptr<const CompiledUserTerms> current_;
    // The list current_ was made from, sharing the user's list (so that the
    // check stays a pointer comparison).
    QStringList currentLines_;
    // A long list of the user's that is compiling on the worker.
    std::shared_ptr<Compilation> pending_;
    std::deque<Job> jobs_;
    bool jobRunning_ = false;
    TaskRef lastReapply_;
    // Tells work still on the worker that nobody waits for it any more.
    std::stop_source abandoned_;
};
