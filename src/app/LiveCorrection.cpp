#include "app/LiveCorrection.h"

#include "app/CompiledUserTerms.h"
#include "app/CorrectionRules.h"
#include "app/TermCardModel.h"
#include "app/TranscriptModel.h"
#include "data/SessionLog.h"
#include "data/UserTerms.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QSet>

#include <utility>

LiveCorrection::LiveCorrection(LiveLines lines, const TermCardModel& cards, Hooks hooks,
                               QObject* parent)
    : QObject(parent), lines_(std::move(lines)), cards_(cards), hooks_(std::move(hooks)) {}

CorrectionRules::Request LiveCorrection::request(const QString& sentence, QStringList glossary,
                                                 std::optional<QString> context) const {
    return {
        .client = hooks_.client(),
        .sentence = sentence,
        .glossary = std::move(glossary),
        .context = std::move(context),
        .scene = hooks_.scenePrompt(),
        .quit = hooks_.quit,
    };
}

void LiveCorrection::noteOutcome(const std::shared_ptr<const LLMClient>& client,
                                 const QString& sent, const CorrectionRules::Reply& reply) const {
    if (!reply) {
        if (const RefusedReply* refused = reply.error().as<RefusedReply>()) {
            sessionLog(QStringLiteral("correction refused (") + refused->description() +
                       QStringLiteral("): ") + sent);
        }
    }
    hooks_.noteOutcome(client, reply);
}

// Asks the model about one line and writes the answer back.
void LiveCorrection::run(const TaskRef& task, const QUuid& lineID, const QString& text) {
    if (task->isCancelled()) {
        task->finish();
        return;
    }
    // Read now, not when the line arrived: a changed term list, new cards or
    // another back end apply to every request sent after the change.
    const CorrectionRules::Request asked = request(text, glossary(CorrectionRules::glossaryLimit));
    CorrectionRules::send(
        this, asked, task->stopToken(),
        [this, task, lineID, text, client = asked.client](const CorrectionRules::Reply& reply) {
            land(task, lineID, text, client, reply);
        });
}

void LiveCorrection::land(const TaskRef& task, const QUuid& lineID, const QString& text,
                          const std::shared_ptr<const LLMClient>& client,
                          const CorrectionRules::Reply& reply) {
    // However it ends, the link is over: the next one may go.
    const auto over = qScopeGuard([&] { task->finish(); });
    noteOutcome(client, text, reply);
    // A failed or unusable answer ends the wait all the same, with the text
    // as it was recognised. The term list as it is now applies either way: a
    // rule added while the request ran must show.
    const QString finalText = lines_.compiledTerms()->applyCorrections(reply ? *reply : text);
    if (task->isCancelled()) {
        return;
    }
    TranscriptModel& transcript = lines_.transcript;
    const std::optional<int> index = transcript.indexOf(lineID);
    if (!index) {
        return;
    }
    TranscriptLine line = transcript.at(*index);
    line.pendingCorrection = false;
    // The user's words win, and so does whatever changed the text since it
    // was sent (the term list, once a stop has let the line go): the answer
    // is about a text that is no longer there. The line only stops waiting.
    if (!mayRewrite(line) || line.text != text) {
        transcript.replace(*index, line);
        return;
    }
    // What the model changed can be taken back: the text before its first
    // correction stays with the line.
    if (reply && *reply != text && !line.recognizedText) {
        line.recognizedText = text;
    }
    line.text = finalText;
    transcript.replace(*index, line);
    lines_.markDraftDirty();
    // A refused reply was logged as such: the line took none of it.
    if (reply || !reply.error().as<RefusedReply>()) {
        sessionLog(QStringLiteral("corrected: ") + finalText);
    }
    hooks_.settled(finalText);
}

QStringList LiveCorrection::glossary(int limit) const {
    QStringList glossary;
    QSet<QString> keys;
    // The term list's lines come parsed; the whole line goes in, aliases
    // included: they tell the model what the recogniser tends to hear.
    for (const CompiledUserTerms::GlossaryLine& line : lines_.compiledTerms()->glossaryLines()) {
        if (glossary.size() >= limit) {
            return glossary;
        }
        if (!keys.contains(line.key)) {
            keys.insert(line.key);
            glossary.append(line.text);
        }
    }
    const auto offer = [&](const QString& candidate) {
        if (glossary.size() >= limit) {
            return;
        }
        const QString trimmed = candidate.trimmed();
        if (trimmed.isEmpty()) {
            return;
        }
        const std::optional<UserTerms::Entry> entry = UserTerms::parseLine(trimmed);
        const QString key = entry ? entry->canonical.toLower() : trimmed.toLower();
        if (keys.contains(key)) {
            return;
        }
        keys.insert(key);
        glossary.append(trimmed);
    };
    const QList<TermCard>& cards = cards_.cards();
    for (auto card = cards.crbegin(); card != cards.crend(); ++card) {
        offer(card->term);
    }
    for (const QString& hotword : hooks_.hotwords()) {
        offer(hotword);
    }
    return glossary;
}

void LiveCorrection::schedule(const QUuid& lineID, const QString& text) {
    const TaskRef previous = task_;
    const TaskRef task = TaskHandle::make();
    std::erase_if(links_, [](const TaskRef& link) { return link->isFinished(); });
    links_.push_back(task);
    setTask(task);
    auto begin = [this, task, lineID, text] { run(task, lineID, text); };
    if (previous) {
        // One request at a time, in the order the lines arrived.
        previous->whenFinished(this, std::move(begin));
    } else {
        QMetaObject::invokeMethod(this, std::move(begin), Qt::QueuedConnection);
    }
}

bool LiveCorrection::mayRewrite(const TranscriptLine& line) const {
    // A line standing for lost speech holds no words to correct.
    return !line.pendingCorrection && !line.unrecognized && !line.isUserEdited() &&
           hooks_.editingLineID() != line.id;
}

void LiveCorrection::cancel() {
    // The request out ends at once through its token; the links behind it
    // then end one by one, each finding itself cancelled before it sends.
    for (const TaskRef& link : std::exchange(links_, {})) {
        link->cancel();
    }
    cancelAndDrop(task_);
    assignRunning(false);
}

void LiveCorrection::close() {
    open_ = false;
    cancel();
}

void LiveCorrection::setTask(TaskRef task) {
    task_ = std::move(task);
    assignRunning(task_ && !task_->isFinished());
    if (task_) {
        // Weakly: the task keeps its waiters, and a link dropped unfinished
        // (the state gone with its request) must not keep itself.
        task_->whenFinished(this, [this, finished = std::weak_ptr(task_)] {
            if (task_ && task_ == finished.lock()) {
                assignRunning(false);
            }
        });
    }
}
