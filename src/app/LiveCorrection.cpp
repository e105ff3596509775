#include "app/LiveCorrection.h"

#include "app/AppState.h"
#include "app/DomainSettings.h"
#include "app/LanguageModel.h"
#include "app/TermExplanation.h"

#include "app/CompiledUserTerms.h"
#include "app/CorrectionRules.h"
#include "app/LineEditing.h"
#include "data/SessionLog.h"
#include "data/UserTerms.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QSet>

LiveCorrection::LiveCorrection(AppState& state, QObject* parent) : QObject(parent), state_(state) {}

// Asks the model about one line and writes the answer back.
void LiveCorrection::run(const TaskRef& task, const QUuid& lineID, const QString& text) {
    if (task->isCancelled()) {
        task->finish();
        return;
    }
    // Read now, not when the line arrived: a changed term list, new cards or
    // another back end apply to every request sent after the change.
    CorrectionRules::Request request{
        .client = state_.languageModel()->client(),
        .sentence = text,
        .glossary = glossary(CorrectionRules::glossaryLimit),
        .context = std::nullopt,
        .scene = state_.domain()->scenePrompt(),
        .quit = state_.exitToken(),
    };
    CorrectionRules::send(
        this, request, task->stopToken(),
        [this, task, lineID, text, client = request.client](const CorrectionRules::Reply& reply) {
            land(task, lineID, text, client, reply);
        });
}

void LiveCorrection::land(const TaskRef& task, const QUuid& lineID, const QString& text,
                          const std::shared_ptr<const LLMClient>& client,
                          const CorrectionRules::Reply& reply) {
    // However it ends, the link is over: the next one may go.
    const auto over = qScopeGuard([&] { task->finish(); });
    state_.languageModel()->noteRequestOutcome(client, reply);
    // A failed or unusable answer ends the wait all the same, with the text
    // as it was recognised. The term list as it is now applies either way: a
    // rule added while the request ran must show.
    const QString finalText = state_.compiledUserTerms()->applyCorrections(reply ? *reply : text);
    if (task->isCancelled()) {
        return;
    }
    const std::optional<int> index = state_.transcript().indexOf(lineID);
    if (!index) {
        return;
    }
    TranscriptLine line = state_.transcript().at(*index);
    line.pendingCorrection = false;
    // The user's words win, and so does whatever changed the text since it
    // was sent (the term list, once a stop has let the line go): the answer
    // is about a text that is no longer there. The line only stops waiting.
    if (!mayRewrite(line) || line.text != text) {
        state_.transcript().replace(*index, line);
        return;
    }
    // What the model changed can be taken back: the text before its first
    // correction stays with the line.
    if (reply && *reply != text && !line.recognizedText) {
        line.recognizedText = text;
    }
    line.text = finalText;
    state_.transcript().replace(*index, line);
    state_.markDraftDirty();
    sessionLog(QStringLiteral("corrected: ") + finalText);
    state_.explanation()->feed(finalText);
}

QStringList LiveCorrection::glossary(int limit) const {
    QStringList glossary;
    QSet<QString> keys;
    // The term list's lines come parsed; the whole line goes in, aliases
    // included: they tell the model what the recogniser tends to hear.
    for (const CompiledUserTerms::GlossaryLine& line :
         state_.compiledUserTerms()->glossaryLines()) {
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
    const QList<TermCard>& cards = state_.terms().cards();
    for (auto card = cards.crbegin(); card != cards.crend(); ++card) {
        offer(card->term);
    }
    for (const QString& hotword : state_.explanation()->hotwords()) {
        offer(hotword);
    }
    return glossary;
}

void LiveCorrection::schedule(const QUuid& lineID, const QString& text) {
    const TaskRef previous = task_;
    const TaskRef task = TaskHandle::make();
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
           state_.editing()->lineID() != line.id;
}

void LiveCorrection::cancel() {
    cancelAndDrop(task_);
    assignRunning(false);
}

void LiveCorrection::setTask(TaskRef task) {
    task_ = std::move(task);
    assignRunning(task_ && !task_->isFinished());
    if (task_) {
        task_->whenFinished(this, [this, finished = task_] {
            if (task_ == finished) {
                assignRunning(false);
            }
        });
    }
}
