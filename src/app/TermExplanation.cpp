/*
 * Runs the term explainer and turns its reports into cards and hotwords. Text goes in through
 * feed; results come back by callbacks posted to the main thread, where handleExtractedTerms
 * updates the cards, the stored hotwords and the recogniser. The running explainer sits in a slot
 * of the workers struct, and an empty slot means that none runs, so calls meant for it then do
 * nothing.
 */
#include "app/TermExplanation.h"

#include "app/CompiledUserTerms.h"
#include "app/MainThreadPost.h"
#include "app/SessionWorkers.h"
#include "app/TermCardModel.h"
#include "app/TranscriptModel.h"
#include "app/WorkerRelease.h"
#include "audio/ASREngine.h"
#include "data/Preferences.h"
#include "data/SessionLog.h"
#include "llm/TermExplainer.h"
#include "llm/TermResult.h"

namespace {

constexpr int cardLimit = 1500;
constexpr int hotwordLimit = 20;

// A missing key, an empty string or a value of another type gives an empty list.
QStringList stringListPreference(const QString& key) {
    const QVariant value = Preferences::value(key);
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList();
    }
    // The settings file keeps a list of one as a plain string.
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
        return {value.toString()};
    }
    return {};
}

bool containsIgnoringCase(const QStringList& list, const QString& text) {
    return list.contains(text, Qt::CaseInsensitive);
}

} // namespace

TermExplanation::TermExplanation(LiveLines lines, TermCardModel& cards, SessionWorkers& workers,
                                 Hooks hooks, QObject* parent)
    : QObject(parent), lines_(std::move(lines)), cards_(cards), workers_(workers),
      hooks_(std::move(hooks)) {
    // The stored list is taken at its full length; the limit is applied when terms are next
    // reported.
    assignHotwords(stringListPreference(QStringLiteral("hotwords")));
    followDeferInputs();
}

TermExplanation::~TermExplanation() = default;

void TermExplanation::start() {
    replace(make());
}

void TermExplanation::stop() {
    replace(nullptr);
}

void TermExplanation::restartIfRunning() {
    if (workers_.explainer) {
        replace(make());
    }
}

std::shared_ptr<TermExplainer> TermExplanation::make() {
    // The callbacks hold a weak pointer, since an explainer handed over for release can outlive
    // this object.
    const QPointer<TermExplanation> weak(this);
    // Reports about this client are told from those of a later rebuild.
    const quint64 generation = hooks_.llm.generation();
    auto explainer = std::make_shared<TermExplainer>(
        hooks_.llm.makeClient(),
        [weak](const QList<TermResult>& terms) {
            postToMainThread(weak, [terms](TermExplanation& explanation) {
                explanation.handleExtractedTerms(terms);
            });
        },
        [weak, generation](bool available) {
            postToMainThread(weak, [available, generation](TermExplanation& explanation) {
                explanation.hooks_.llm.applyAvailability(available, generation);
            });
        });
    // Everything is set before start, so the first request already has the terms, the scene and
    // the defer flag.
    explainer->setUserTerms(hooks_.userTerms());
    explainer->setTermPicker(termPicker());
    explainer->setScenePrompt(hooks_.scenePrompt());
    explainer->setShouldDeferFlush(isLLMBusy());
    explainer->start();
    return explainer;
}

QStringList TermExplanation::hotwordList() const {
    // Held in a local so that the list stays alive while `canonicals` may refer into it.
    const std::shared_ptr<const CompiledUserTerms> compiled = lines_.compiledTerms();
    const QStringList& canonicals = compiled->canonicals();
    // Canonicals {Qt, Helm} and hotwords {helm, Rust} give {Qt, Helm, Rust}: case is ignored and
    // the canonical spelling wins.
    return canonicals + newHotwordsNotInUserTerms(hotwords(), canonicals);
}

void TermExplanation::pushHotwords() {
    if (workers_.engine) {
        workers_.engine->setHotwords(hotwordList());
    }
}

void TermExplanation::feed(const QString& text) {
    if (workers_.explainer) {
        workers_.explainer->feed(text);
    }
}

void TermExplanation::adoptUserTerms(const QStringList& lines) {
    if (workers_.explainer) {
        workers_.explainer->setUserTerms(lines);
        // A picker keeps the compiled list it was made with, so a changed list needs a new picker.
        workers_.explainer->setTermPicker(termPicker());
    }
}

TermExplainer::TermPicker TermExplanation::termPicker() const {
    // The compiled list is immutable, so the explainer's thread may read it;
    // until a long list has compiled, the list before it serves, as it does
    // for every line.
    return [compiled = lines_.compiledTerms()](const QString& chunk) {
        return compiled->linesFor(chunk, CompiledUserTerms::glossaryKeys);
    };
}

void TermExplanation::adoptScenePrompt(const QString& text) {
    if (workers_.explainer) {
        workers_.explainer->setScenePrompt(text);
    }
}

void TermExplanation::handleExtractedTerms(const QList<TermResult>& results) {
    // Terms found in the live session do not belong to a session under review.
    if (lines_.reviewing()) {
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
        cards.append(TermCard{
            .term = result.term, .expansion = result.expansion, .explanation = result.explanation});
        // The card keeps the term as reported; only the two word lists use the trimmed form.
        const QString term = result.term.trimmed();
        if (term.isEmpty()) {
            continue;
        }
        // Phrases count here too, since only the hotwords are limited to single words.
        if (!containsIgnoringCase(newTerms, term)) {
            newTerms.append(term);
        }
        // A phrase is no hotword: recognisers take single words.
        if (term.contains(QLatin1Char(' ')) || containsIgnoringCase(words, term)) {
            // A word already listed keeps its place and spelling; being reported again does not
            // move it to the front.
            continue;
        }
        // The last word of a report ends up first: {a} with b and c reported becomes {c, b, a}.
        words.prepend(term);
    }
    cards_.append(cards);
    cards_.keepNewest(cardLimit);
    if (words.size() > hotwordLimit) {
        // Cuts the oldest words, which stand at the end: 19 words and 3 new ones make 22, and the
        // last 2 go.
        words.resize(hotwordLimit);
    }
    assignHotwords(words);
    Preferences::setValue(QStringLiteral("hotwords"), words);
    // Must follow assignHotwords, because hotwordList reads the hotwords from the field.
    pushHotwords();
    lines_.markDraftDirty();
    hooks_.termsFound(newTerms);
}

bool TermExplanation::isLLMBusy() const {
    if (lines_.transcript.hasPendingCorrection()) {
        return true;
    }
    // A local model serving an export's summary is not disturbed; a cloud
    // service takes both at once.
    return hooks_.exportHoldsModel();
}

void TermExplanation::followDeferInputs() {
    // A line's pendingCorrection changes only with a row of the transcript
    // (added, changed, removed or all replaced).
    const auto derive = [this] { deriveDeferFlag(); };
    TranscriptModel* lines = &lines_.transcript;
    // With this object as context, the connections end when it is destroyed.
    connect(lines, &QAbstractItemModel::rowsInserted, this, derive);
    connect(lines, &QAbstractItemModel::rowsRemoved, this, derive);
    connect(lines, &QAbstractItemModel::dataChanged, this, derive);
    connect(lines, &QAbstractItemModel::modelReset, this, derive);
}

void TermExplanation::deriveDeferFlag() {
    if (workers_.explainer) {
        workers_.explainer->setShouldDeferFlush(isLLMBusy());
    }
}

// The argument is built before the call, so a new explainer has already started when the old one
// is stopped here.
void TermExplanation::replace(std::shared_ptr<TermExplainer> next) {
    if (workers_.explainer) {
        workers_.explainer->stop();
        releaseOffMainThread(std::move(workers_.explainer));
    }
    workers_.explainer = std::move(next);
    // Comes after the slot is filled, because it addresses whichever explainer the slot holds;
    // after a stop it does nothing.
    deriveDeferFlag();
}

// Keeps the hotwords in their order, newest first.
QStringList TermExplanation::newHotwordsNotInUserTerms(const QStringList& hotwords,
                                                       const QStringList& canonicals) {
    QStringList kept;
    for (const QString& hotword : hotwords) {
        if (!containsIgnoringCase(canonicals, hotword)) {
            kept.append(hotword);
        }
    }
    return kept;
}
