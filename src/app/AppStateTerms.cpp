#include "app/AppState.h"
#include "app/RetroCorrection.h"

#include "app/BackendSettings.h"
#include "app/ExportController.h"
#include "app/WorkerRelease.h"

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
    if (workers_->engine) {
        workers_->engine->setHotwords(hotwordList());
    }
    assignDraftDirty(true);
    retro_->restart(newTerms);
}

bool AppState::isLLMBusy() const {
    if (transcript().hasPendingCorrection()) {
        return true;
    }
    // A local model serving an export's summary is not disturbed; a cloud
    // service takes both at once.
    return exports_->isWorking() && backends_->backend() == LLMBackend::Local;
}

void AppState::followExplainerDeferInputs() {
    // A line's pendingCorrection changes only with a row of the transcript
    // (added, changed, removed or all replaced).
    const auto derive = [this] { deriveExplainerDeferFlag(); };
    TranscriptModel* lines = &transcript();
    connect(lines, &QAbstractItemModel::rowsInserted, this, derive);
    connect(lines, &QAbstractItemModel::rowsRemoved, this, derive);
    connect(lines, &QAbstractItemModel::dataChanged, this, derive);
    connect(lines, &QAbstractItemModel::modelReset, this, derive);
    connect(backends_.get(), &BackendSettings::backendChanged, this, derive);
    connect(exports_.get(), &ExportController::runningChanged, this, derive);
}

void AppState::deriveExplainerDeferFlag() {
    if (workers_->explainer) {
        workers_->explainer->setShouldDeferFlush(isLLMBusy());
    }
}

void AppState::replaceExplainer(std::shared_ptr<TermExplainer> next) {
    if (workers_->explainer) {
        workers_->explainer->stop();
        releaseOffMainThread(std::move(workers_->explainer));
    }
    workers_->explainer = std::move(next);
    deriveExplainerDeferFlag();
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
