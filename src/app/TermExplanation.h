#pragma once

#include "app/StateField.h"
#include "llm/TermExplainer.h"
#include "llm/TermResult.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

class AppState;
struct SessionWorkers;

// The session's term explainer and what it reports: a card per explained
// term, and the single-word terms as hotwords for the recogniser. The
// explainer holds back its requests while the language model is busy with
// something the user waits for; that flag is derived here, from what it
// depends on, whenever one of those changes. Owned by the application
// state; main thread only.
class TermExplanation final : public QObject {
    Q_OBJECT
    // The newest explained single-word terms, newest first, 20 at most;
    // kept across sessions.
    QM_FIELD(QStringList, hotwords, Hotwords)

public:
    // Made once every part it follows exists; reads the stored hotwords.
    TermExplanation(AppState& state, SessionWorkers& workers, QObject* parent = nullptr);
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

private:
    friend class AppStateTestAccess;

    TermExplainer::TermPicker termPicker() const;
    void followDeferInputs();
    void deriveDeferFlag();
    // Stops and lets go of the running explainer, if any, and puts `next`
    // (may be none) in its place.
    void replace(std::shared_ptr<TermExplainer> next);
    std::shared_ptr<TermExplainer> make();

    AppState& state_;
    SessionWorkers& workers_;
};
