#pragma once

#include "app/CorrectionRules.h"
#include "app/LiveLines.h"
#include "app/StateField.h"
#include "app/TaskHandle.h"
#include "app/TranscriptTypes.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class LLMClient;
class TermCardModel;

// New lines that wait for the language model before the user sees them
// final: one request at a time, in the order the lines arrived, each written
// back unless the line changed meanwhile. Also the rules every later rewrite
// of a line follows. Owned by the application state; main thread only.
class LiveCorrection final : public QObject {
    Q_OBJECT
    // A line's request is under way, or waits for the one before it.
    QM_PROPERTY(bool, running, Running)

public:
    // What the corrections need of the rest of the program.
    struct Hooks {
        // The language model's client in use, and what a request's outcome
        // says about it.
        std::function<std::shared_ptr<const LLMClient>()> client;
        std::function<void(const std::shared_ptr<const LLMClient>&, const CorrectionRules::Reply&)>
            noteOutcome;
        // The scene every request carries.
        std::function<QString()> scenePrompt;
        // The term explainer's hotwords, for the glossary.
        std::function<QStringList()> hotwords;
        // The line open in the editor, if any.
        std::function<std::optional<QUuid>()> editingLineID;
        // A line stopped waiting with its final text (for the term explainer).
        std::function<void(const QString&)> settled;
        // Fires when the program ends: every request stops.
        std::stop_token quit;
    };

    // `cards`: the term cards on screen, for the glossary; like the lines,
    // they outlive the part.
    LiveCorrection(LiveLines lines, const TermCardModel& cards, Hooks hooks,
                   QObject* parent = nullptr);

    // Queues the line behind the chain's last request.
    void schedule(const QUuid& lineID, const QString& text);
    // The chain's last link, present until a stop or another session drops
    // it; a pass that must not overtake the chain waits for it.
    const TaskRef& task() const { return task_; }
    // Cancels every link of the chain, the one whose request is out and
    // those waiting behind it: nothing more is sent, and what they were
    // asking about keeps its text.
    void cancel();
    // A stop: cancels the chain, and until a session opens it again, new
    // lines (speech the stop still lets be recognised) wait for no
    // correction: nothing of a stopped session goes to the model.
    void close();
    void open() { open_ = true; }
    bool isOpen() const { return open_; }

    // What a request tells the model about the domain: the term list's lines,
    // then the newest cards and the hotwords, without repeats.
    QStringList glossary(int limit) const;
    // Whether the program may still rewrite the line (a model's correction,
    // the term list): it waits for no live correction, the user has not
    // changed it by hand, and it is not open in the editor.
    bool mayRewrite(const TranscriptLine& line) const;
    // A request as every correction sends it: with the client in use, the
    // scene and the program's end, all read now.
    CorrectionRules::Request request(const QString& sentence, QStringList glossary,
                                     std::optional<QString> context = std::nullopt) const;
    // What a reply to the request about `sent` says about the client; a
    // refused reply is logged with why.
    void noteOutcome(const std::shared_ptr<const LLMClient>& client, const QString& sent,
                     const CorrectionRules::Reply& reply) const;

private:
    friend class AppStateTestAccess;

    // One link of the chain, run once the link before it has finished.
    void run(const TaskRef& task, const QUuid& lineID, const QString& text);
    // Its reply, written back to the line.
    void land(const TaskRef& task, const QUuid& lineID, const QString& text,
              const std::shared_ptr<const LLMClient>& client, const CorrectionRules::Reply& reply);
    void setTask(TaskRef task);

    const LiveLines lines_;
    const TermCardModel& cards_;
    const Hooks hooks_;
    TaskRef task_;
    // Every link not yet finished, for a cancel to reach them all.
    std::vector<TaskRef> links_;
    bool open_ = true;
};
