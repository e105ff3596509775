/*
 * Builds the transcript parts and the history controller, and joins them by callbacks that capture
 * this. Such a callback looks up its sibling only when it runs, so a part made early can refer to
 * one made later; references and access() results are taken at once and need their source to exist
 * already. Settled text flows from correction_ to explanation_, found terms from explanation_ to
 * retro_, and a finished term compile from termRewriter_ back to explanation_.
 */
#include "app/AppState.h"

#include "app/AudioCapture.h"
#include "app/BackendSettings.h"
#include "app/ConnectionTests.h"
#include "app/DesktopLinks.h"
#include "app/DomainSettings.h"
#include "app/ExportController.h"
#include "app/HistoryController.h"
#include "app/LanguageModel.h"
#include "app/LineEditing.h"
#include "app/LiveCorrection.h"
#include "app/LiveIntake.h"
#include "app/LoginSwitch.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/RetroCorrection.h"
#include "app/TermExplanation.h"
#include "app/TermRewriter.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"
#include "llm/LLMClient.h"

// How the parts reach one another: each is handed, through its Hooks, the
// few operations of its siblings it uses, and the windows are handed the
// parts they show.

void AppState::makeTranscriptParts() {
    // Comes first because explanation_ and connectionTests_ below call languageModel_->access()
    // while they are being built. clientReplaced reaches explanation_, which is still null here,
    // so it must not fire before the next part is made.
    languageModel_ = std::make_unique<LanguageModel>(
        *env_, *backends_, *ollama_,
        LanguageModel::Hooks{.clientReplaced = [this] { explanation_->restartIfRunning(); },
                             .quit = exitStop_.get_token()},
        this);
    // One set of line operations goes to all the parts below that touch the transcript, so they
    // share one answer to whether a past session is under review.
    const LiveLines lines = liveLines();
    explanation_ = std::make_unique<TermExplanation>(
        lines, session_->terms(), *workers_,
        TermExplanation::Hooks{
            .llm = languageModel_->access(),
            .userTerms = [this] { return domain_->userTerms(); },
            .scenePrompt = [this] { return domain_->scenePrompt(); },
            .exportHoldsModel =
                [this] {
                    // Both conditions must hold: a running export with a cloud backend gives
                    // false, and so does a local backend with no export at work.
                    return exports_->isWorking() && backends_->backend() == LLMBackend::Local;
                },
            .termsFound = [this](const QStringList& terms) { retro_->restart(terms); }},
        this);
    // What else the explainer's wait depends on.
    connect(backends_.get(), &BackendSettings::backendChanged, explanation_.get(),
            &TermExplanation::deriveDeferFlag);
    // Together the two connections cover both inputs of exportHoldsModel, so a change of either
    // derives the flag again. connect needs the real objects, so exports_ and backends_ must exist
    // by now.
    connect(exports_.get(), &ExportController::runningChanged, explanation_.get(),
            &TermExplanation::deriveDeferFlag);

    connectionTests_ = std::make_unique<ConnectionTests>(
        ConnectionTests::Core{
            .settings = *backends_,
            .llm = languageModel_->access(),
            .refreshOllamaStatus = [this] { return ollama_->refresh(); },
            .ollamaDaemonRunning = [this] { return ollama_->daemonRunning(); },
            .ollamaInstalledModels = [this] { return ollama_->installedModels(); },
            .exitStop = exitStop_.get_token(),
        },
        this);

    // A long term list compiles on a worker; the recogniser learns its terms
    // once it is ready.
    termRewriter_ = std::make_unique<TermRewriter>(
        session_->transcript(),
        TermRewriter::Hooks{
            .userTerms = [this] { return domain_->userTerms(); },
            .reviewing = lines.reviewing,
            .mayRewrite =
                [this](const TranscriptLine& line) { return correction_->mayRewrite(line); },
            .markDraftDirty = lines.markDraftDirty,
            .compiled =
                [this] {
                    // Runs when a compile is done, not when it is requested; userTerms() is read
                    // again here, so the explainer adopts the list as it stands now.
                    explanation_->pushHotwords();
                    explanation_->adoptUserTerms(domain_->userTerms());
                }},
        this);
    // client is a function rather than a pointer because languageModel_ may replace its client;
    // each call gets the current one.
    correction_ = std::make_unique<LiveCorrection>(
        lines, session_->terms(),
        LiveCorrection::Hooks{.client = [this] { return languageModel_->client(); },
                              .noteOutcome =
                                  [this](const std::shared_ptr<const LLMClient>& client,
                                         const CorrectionRules::Reply& reply) {
                                      // The reply is handed on with the client given beside it,
                                      // not with whatever client() returns by now, which may be a
                                      // successor.
                                      languageModel_->noteRequestOutcome(client, reply);
                                  },
                              .scenePrompt = [this] { return domain_->scenePrompt(); },
                              .hotwords = [this] { return explanation_->hotwords(); },
                              .editingLineID = [this] { return editing_->lineID(); },
                              .settled = [this](const QString& text) { explanation_->feed(text); },
                              .quit = exitStop_.get_token()},
        this);
    // Last, since it takes references to correction_ and termRewriter_ at once. Until this line
    // has run, the termsFound hook above would reach a null retro_.
    retro_ = std::make_unique<RetroCorrection>(
        *correction_, *termRewriter_, lines,
        RetroCorrection::Hooks{.modelBusy = [this] { return explanation_->isLLMBusy(); }}, this);
}

void AppState::makeHistory() {
    // After the recovery above, so that a recovered draft is listed.
    history_ = std::make_unique<HistoryController>(
        HistoryController::Hooks{
            .showNotice = [this](const QString& text) { session_->assignNotice(text); },
            .show = [this](const SavedSession& session) { openHistorySession(session); },
            .renamed =
                [this](const SavedSession& renamed) {
                    // The review holds its own SavedSession, so a rename must be copied into it.
                    // Ids are compared because the renamed session need not be the one on display.
                    if (session_->viewingHistory() &&
                        session_->viewingHistory()->id == renamed.id) {
                        session_->assignViewingHistory(renamed);
                    }
                },
            .deleted =
                [this](const QUuid& id) {
                    // Deleting some other session leaves the review and its open edit alone; with
                    // no review open, the first test fails before the id is read.
                    if (session_->viewingHistory() && session_->viewingHistory()->id == id) {
                        // Closing a review commits its open edit, which would
                        // write the deleted session's file anew: the edit
                        // goes with the session.
                        editing_->cancel();
                        closeHistory();
                    }
                },
            .copyMarkdown =
                [this](const SavedSession& session) { exports_->copyMarkdownToClipboard(session); },
            .exportHTML =
                [this](const SavedSession& session) { exports_->exportStructuredHTML(session); },
            .ending = [this] { return hasHandledTermination_; }},
        this);
}

void AppState::wireSession() {
    session_->setHooks(LiveSession::Hooks{
        .toggleCapture = [this] { toggleCapture(); },
        .stop = [this] { stop(); },
        .newSession = [this] { newSession(); },
        .closeHistory = [this] { closeHistory(); },
        .setSource = [this](const AudioSource& source) { setSource(source); },
        .setLanguage = [this](AudioLanguage language) { setLanguage(language); },
        .restartCaptureIfRunning = [this] { restartCaptureIfRunning(); },
        .requestMicrophoneAccess = [this] { requestMicrophoneAccess(); },
        .requestScreenRecordingPermission = [this] { return requestScreenRecordingPermission(); }});
}

// The pointers are read at the moment of the call and own nothing: a part not yet made would be
// handed over as null and stay so in that copy. Call this after the parts are built, and keep them
// alive while the windows use them.
ViewParts AppState::viewParts() {
    return {.session = session_.get(),
            .live = live_.get(),
            .editing = editing_.get(),
            .history = history_.get(),
            .exports = exports_.get(),
            .domain = domain_.get(),
            .backends = backends_.get(),
            .languageModel = languageModel_.get(),
            .connectionTests = connectionTests_.get(),
            .offlineModel = offlineModel_.get(),
            .ollama = ollama_.get(),
            .audioCapture = audioCapture_.get(),
            .update = update_.get(),
            .windows = windows_.get(),
            .login = login_.get(),
            .desktop = desktop_.get(),
            .terminate = [this] { handleTermination(); },
            .executablePath = env_->executablePath};
}

LiveLines AppState::liveLines() {
    // reviewing is asked afresh at each call, so it turns true once viewingHistory() holds a
    // session and false again when that is cleared.
    return {.transcript = session_->transcript(),
            .reviewing = [this] { return session_->viewingHistory().has_value(); },
            .markDraftDirty = [this] { markDraftDirty(); },
            .compiledTerms = [this] { return compiledUserTerms(); }};
}
