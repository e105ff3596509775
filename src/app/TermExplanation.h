#pragma once

#include "app/LLMAccess.h"
#include "app/LiveLines.h"
#include "app/StateField.h"
#include "llm/TermExplainer.h"
#include "llm/TermResult.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class LLMClient;
class TermCardModel;
struct SessionWorkers;

// The session's term explainer and what it reports: a card per explained
// term, and the single-word terms as hotwords for the recogniser. The
// explainer holds back its requests while the language model is busy with
// something the user waits for; that flag is derived here, from what it
// depends on, whenever one of those changes (the lines it follows itself;
// the state tells it of the rest). Owned by the application state; main
// thread only.
class TermExplanation final : public QObject {
    Q_OBJECT
    // The newest explained single-word terms, newest first, 20 at most;
    // kept across sessions.
    QM_FIELD(QStringList, hotwords, Hotwords)

public:
    // What the explainer needs of the rest of the program.
    struct Hooks {
        LLMAccess llm;
        // The term list and the scene a new explainer starts with.
        std::function<QStringList()> userTerms;
        std::function<QString()> scenePrompt;
        // An export's summary holds a local model.
        std::function<bool()> exportHoldsModel;
        // New terms became cards: the recent lines that mention them are
        // corrected again.
        std::function<void(const QStringList&)> termsFound;
    };

    // `cards`: the term cards on screen, which outlive the part. Reads the
    // stored hotwords.
    TermExplanation(LiveLines lines, TermCardModel& cards, SessionWorkers& workers, Hooks hooks,
                    QObject* parent = nullptr);
    ~TermExplanation() override;

    // A session starts: a new explainer on the current client, or none at
    // a stop. A new client replaces a running explainer only.
    void start();
    void stop();
    void restartIfRunning();
    void handleExtractedTerms(const QList<TermResult>& results);
    // The language model is busy with what the user waits for: a live
    // correction, or (a local model only) an export's summary.
    bool isLLMBusy() const;
    // What the recogniser is told to listen for: the term list's canonical
    // forms, then the hotwords that are not among them.
    QStringList hotwordList() const;
    // Tells the session's recogniser, if any, that list again.
    void pushHotwords();
    // A final line, and the term list and scene as they change, for the
    // running explainer, if any.
    void feed(const QString& text);
    // The list, and which of its terms a request carries (the compiled
    // list's: call again once a long list has compiled).
    void adoptUserTerms(const QStringList& lines);
    void adoptScenePrompt(const QString& text);
    static QStringList newHotwordsNotInUserTerms(const QStringList& hotwords,
                                                 const QStringList& canonicals);
    // What isLLMBusy reads may have changed: the running explainer, if any,
    // is told again.
    void deriveDeferFlag();

private:
    TermExplainer::TermPicker termPicker() const;
    void followDeferInputs();
    // Stops and lets go of the running explainer, if any, and puts `next`
    // (may be none) in its place.
    void replace(std::shared_ptr<TermExplainer> next);
    std::shared_ptr<TermExplainer> make();

    const LiveLines lines_;
    TermCardModel& cards_;
    SessionWorkers& workers_;
    const Hooks hooks_;
};
