#include "app/AppState.h"

#include "audio/ASREngine.h"
#include "data/Preferences.h"
#include "data/SessionLog.h"
#include "llm/TermExplainer.h"

#include <algorithm>

namespace {

constexpr int cardLimit = 1500;
constexpr int hotwordLimit = 20;

bool containsIgnoringCase(const QStringList& list, const QString& text) {
    return list.contains(text, Qt::CaseInsensitive);
}

} // namespace

void AppState::handleExtractedTerms(const QList<TermResult>& results) {
    // Terms found in the live session do not belong to a session under review.
    if (viewingHistory()) {
        return;
    }
    QStringList reported;
    for (const TermResult& result : results) {
        reported.append(result.term);
    }
    sessionLog(QStringLiteral("terms: ") + reported.join(QStringLiteral(", ")));

    QList<TermCard> cards;
    QStringList newTerms;
    QStringList words = hotwords();
    for (const TermResult& result : results) {
        // Every report gets its card; the explainer already drops repeats.
        cards.append(TermCard{.term = result.term, .expansion = result.expansion,
                              .explanation = result.explanation});
        const QString term = result.term.trimmed();
        if (term.isEmpty()) {
            continue;
        }
        if (!containsIgnoringCase(newTerms, term)) {
            newTerms.append(term);
        }
        // A phrase is no hotword: recognisers take single words.
        if (term.contains(QLatin1Char(' ')) || containsIgnoringCase(words, term)) {
            continue;
        }
        words.prepend(term);
    }
    terms().append(cards);
    terms().keepNewest(cardLimit);
    if (words.size() > hotwordLimit) {
        words.resize(hotwordLimit);
    }
    assignHotwords(words);
    Preferences::setValue(QStringLiteral("hotwords"), words);
    if (engine_) {
        engine_->setHotwords(hotwordList());
    }
    assignDraftDirty(true);
    restartRetroTask(newTerms);
}

void AppState::applyLLMAvailability(bool available, quint64 generation) {
    // A report about a client that a rebuild has replaced says nothing about
    // the one in use.
    if (generation != llmGeneration_) {
        return;
    }
    assignLlmAvailable(available);
}

bool AppState::isLLMBusy() const {
    const QList<TranscriptLine>& lines = transcript().lines();
    if (std::any_of(lines.begin(), lines.end(), [](const TranscriptLine& line) { return line.pendingCorrection; })) {
        return true;
    }
    // A local model serving an export's summary is not disturbed; a cloud
    // service takes both at once.
    return exportTask && !exportTask->isFinished() && backend() == LLMBackend::Local;
}

void AppState::updateExplainerDeferFlag() {
    if (explainer_) {
        explainer_->setShouldDeferFlush(isLLMBusy());
    }
}

QStringList AppState::newHotwordsNotInUserTerms(const QStringList& hotwords, const QStringList& canonicals) {
    QStringList kept;
    for (const QString& hotword : hotwords) {
        if (!containsIgnoringCase(canonicals, hotword)) {
            kept.append(hotword);
        }
    }
    return kept;
}
