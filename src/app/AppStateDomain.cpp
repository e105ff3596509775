/*
 * Connects the domain settings to the parts of the state that act on them. Adopted terms and scene
 * texts go to explanation_, which also pushes the hotwords, while lines to correct with go to the
 * term rewriter and to retro_. The compiled term list is kept by the rewriter, and the state
 * merely passes it on.
 */
#include "app/AppState.h"
#include "app/RetroCorrection.h"
#include "app/TermExplanation.h"

#include "app/DomainSettings.h"
#include "app/TermRewriter.h"
#include "audio/ASREngine.h"
#include "llm/TermExplainer.h"

std::unique_ptr<DomainSettings> AppState::makeDomainSettings() {
    return std::make_unique<DomainSettings>(
        DomainSettings::Hooks{
            .showNotice = [this](const QString& text) { session_->assignNotice(text); },
            .holdFilesNotice =
                [this](const std::optional<QString>& text) {
                    // A text holds the notice under the UserFiles topic and no text releases that
                    // same topic, leaving other topics alone.
                    if (text) {
                        session_->holdNotice(StandingNotices::Topic::UserFiles, *text);
                    } else {
                        session_->releaseNotice(StandingNotices::Topic::UserFiles);
                    }
                },
            .termsAdopted =
                [this](const QStringList& lines) {
                    // Compiles a short list now and starts a long one on the
                    // worker, whose hotwords then follow when it is ready.
                    (void)compiledUserTerms();
                    explanation_->adoptUserTerms(lines);
                    explanation_->pushHotwords();
                },
            .correctWith =
                [this](const QStringList& lines) {
                    // The future is not awaited, so retro_ may restart before the rewriting has
                    // finished.
                    reapplyUserTerms(lines);
                    retro_->restart(lines);
                },
            .sceneAdopted = [this](const QString& text) { explanation_->adoptScenePrompt(text); },
            .ending = [this] { return hasHandledTermination_; }},
        this);
}

QFuture<void> AppState::reapplyUserTerms(const QStringList& lines) {
    return termRewriter_->reapply(lines);
}

std::shared_ptr<const CompiledUserTerms> AppState::compiledUserTerms() const {
    return termRewriter_->current();
}
