#include "app/AppState.h"
#include "app/DomainSettings.h"
#include "app/LanguageModel.h"

#include "app/CompiledUserTerms.h"
#include "app/CorrectionRules.h"
#include "app/LineEditing.h"
#include "data/SessionLog.h"
#include "data/UserTerms.h"
#include "llm/TermExplainer.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QSet>

// One link of the live correction chain, run once the link before it has
// finished: asks the model about one line and writes the answer back.
void AppState::runCorrection(const TaskRef& task, const QUuid& lineID, const QString& text) {
    if (task->isCancelled()) {
        task->finish();
        return;
    }
    // Read now, not when the line arrived: a changed term list, new cards or
    // another back end apply to every request sent after the change.
    CorrectionRules::Request request{
        .client = languageModel_->client(),
        .sentence = text,
        .glossary = correctionTermList(CorrectionRules::glossaryLimit),
        .context = std::nullopt,
        .scene = domain_->scenePrompt(),
    };
    CorrectionRules::send(this, std::move(request), task->stopToken(),
                          [state = this, task, lineID, text](CorrectionRules::Reply reply) {
        // However it ends, the link is over: the next one may go.
        const auto over = qScopeGuard([&] { task->finish(); });
        // A failed or unusable answer ends the wait all the same, with the
        // text as it was recognised.
        const QString finalText =
            reply && CorrectionRules::keepsReplyLength(text, *reply) ? *reply : text;
        if (task->isCancelled()) {
            return;
        }
        const std::optional<int> index = state->transcript().indexOf(lineID);
        if (!index) {
            return;
        }
        TranscriptLine line = state->transcript().at(*index);
        line.pendingCorrection = false;
        // The user's words win, and so does whatever changed the text since
        // it was sent (the term list, once a stop has let the line go): the
        // answer is about a text that is no longer there. The line only
        // stops waiting.
        if (!state->mayRewrite(line) || line.text != text) {
            state->transcript().replace(*index, line);
            return;
        }
        line.text = finalText;
        state->transcript().replace(*index, line);
        state->assignDraftDirty(true);
        sessionLog(QStringLiteral("corrected: ") + finalText);
        if (TermExplainer* explainer = state->explainer()) {
            explainer->feed(finalText);
        }
    });
}

QStringList AppState::correctionTermList(int limit) const {
    QStringList glossary;
    QSet<QString> keys;
    // The term list's lines come parsed; the whole line goes in, aliases
    // included: they tell the model what the recogniser tends to hear.
    for (const CompiledUserTerms::GlossaryLine& line : compiledUserTerms()->glossaryLines()) {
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
    const QList<TermCard>& cards = terms().cards();
    for (auto card = cards.crbegin(); card != cards.crend(); ++card) {
        offer(card->term);
    }
    for (const QString& hotword : hotwords()) {
        offer(hotword);
    }
    return glossary;
}

void AppState::scheduleCorrection(const QUuid& lineID, const QString& text) {
    const TaskRef previous = correctionTask;
    const TaskRef task = TaskHandle::make();
    correctionTask = task;
    auto begin = [this, task, lineID, text] { runCorrection(task, lineID, text); };
    if (previous) {
        // One request at a time, in the order the lines arrived.
        previous->whenFinished(this, std::move(begin));
    } else {
        QMetaObject::invokeMethod(this, std::move(begin), Qt::QueuedConnection);
    }
}

bool AppState::mayRewrite(const TranscriptLine& line) const {
    return !line.pendingCorrection && !line.isUserEdited() && editing_->lineID() != line.id;
}
