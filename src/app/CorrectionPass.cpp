#include "app/CorrectionPass.h"
#include "app/DomainSettings.h"
#include "app/LanguageModel.h"
#include "app/RetroCorrection.h"

#include "app/AppState.h"
#include "app/CompiledUserTerms.h"
#include "app/LiveCorrection.h"
#include "data/SessionLog.h"

CorrectionPass::CorrectionPass(AppState& state, Options options)
    : state_(&state), options_(std::move(options)) {
    promise_.start();
}

void CorrectionPass::begin(QList<QUuid> ids) {
    ids_ = std::move(ids);
    if (state_) {
        glossary_ = state_->correction()->glossary(CorrectionRules::glossaryLimit);
    }
    next();
}

bool CorrectionPass::mustEnd() const {
    return !state_ || (options_.task && options_.task->isCancelled()) || state_->viewingHistory();
}

void CorrectionPass::next() {
    for (; index_ < ids_.size() && !mustEnd(); ++index_) {
        const QUuid id = ids_.at(index_);
        const TranscriptModel& transcript = state_->transcript();
        const std::optional<int> at = transcript.lastIndexOf(id);
        if (!at || !state_->correction()->mayRewrite(transcript.at(*at))) {
            continue;
        }
        if (options_.marksProcessed) {
            state_->retro()->markProcessed(id);
        }
        const QString sent = transcript.at(*at).text;
        CorrectionRules::Request request{
            .client = state_->languageModel()->client(),
            .sentence = sent,
            .glossary = glossary_,
            .context = options_.withContext && *at > 0 ? std::optional(transcript.at(*at - 1).text)
                                                       : std::nullopt,
            .scene = state_->domain()->scenePrompt(),
            .quit = state_->exitToken(),
        };
        CorrectionRules::send(
            state_, request, options_.task ? options_.task->stopToken() : std::stop_token(),
            [self = shared_from_this(), sent,
             client = request.client](CorrectionRules::Reply reply) {
                if (self->state_) {
                    self->state_->languageModel()->noteRequestOutcome(client, reply);
                }
                self->handleReply(sent, reply);
            });
        return;
    }
    end();
}

void CorrectionPass::handleReply(const QString& sent, const CorrectionRules::Reply& reply) {
    if (!mustEnd() && reply && *reply != sent) {
        write(sent, *reply);
    }
    ++index_;
    next();
}

void CorrectionPass::write(const QString& sent, const QString& corrected) {
    const std::optional<int> at = state_->transcript().indexOf(ids_.at(index_));
    if (!at) {
        return;
    }
    TranscriptLine line = state_->transcript().at(*at);
    // Changed since it was sent (an edit, the term list): the answer is
    // about a text that is no longer there.
    if (!state_->correction()->mayRewrite(line) || line.text != sent) {
        return;
    }
    if (!line.recognizedText) {
        line.recognizedText = sent;
    }
    // With the term list as it is now: a rule added while the request ran
    // was run over the lines before this answer came.
    line.text = state_->compiledUserTerms()->applyCorrections(corrected);
    state_->transcript().replace(*at, line);
    state_->markDraftDirty();
    sessionLog(options_.logTag + line.text);
}

void CorrectionPass::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    // A task stays where its owner keeps it; finishing it only releases
    // whoever waits on it.
    if (options_.task) {
        options_.task->finish();
    }
    promise_.finish();
}
