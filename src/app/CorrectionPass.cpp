#include "app/CorrectionPass.h"

#include "app/CompiledUserTerms.h"
#include "app/LiveCorrection.h"
#include "app/TranscriptModel.h"
#include "data/SessionLog.h"

CorrectionPass::CorrectionPass(LiveCorrection& correction, LiveLines lines, Options options)
    : correction_(&correction), lines_(std::move(lines)), options_(std::move(options)) {
    promise_.start();
}

void CorrectionPass::begin(QList<QUuid> ids) {
    ids_ = std::move(ids);
    if (correction_) {
        glossary_ = correction_->glossary(CorrectionRules::glossaryLimit);
    }
    next();
}

bool CorrectionPass::mustEnd() const {
    return !correction_ || (options_.task && options_.task->isCancelled()) || lines_.reviewing();
}

void CorrectionPass::next() {
    for (; index_ < ids_.size() && !mustEnd(); ++index_) {
        const QUuid id = ids_.at(index_);
        const TranscriptModel& transcript = lines_.transcript;
        const std::optional<int> at = transcript.lastIndexOf(id);
        if (!at || !correction_->mayRewrite(transcript.at(*at))) {
            continue;
        }
        if (options_.asked) {
            options_.asked(id);
        }
        const QString sent = transcript.at(*at).text;
        const CorrectionRules::Request request = correction_->request(
            sent, glossary_,
            options_.withContext && *at > 0 ? std::optional(transcript.at(*at - 1).text)
                                            : std::nullopt);
        CorrectionRules::send(correction_, request,
                              options_.task ? options_.task->stopToken() : std::stop_token(),
                              [self = shared_from_this(), sent,
                               client = request.client](CorrectionRules::Reply reply) {
                                  if (self->correction_) {
                                      self->correction_->noteOutcome(client, sent, reply);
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
    TranscriptModel& transcript = lines_.transcript;
    const std::optional<int> at = transcript.indexOf(ids_.at(index_));
    if (!at) {
        return;
    }
    TranscriptLine line = transcript.at(*at);
    // Changed since it was sent (an edit, the term list): the answer is
    // about a text that is no longer there.
    if (!correction_->mayRewrite(line) || line.text != sent) {
        return;
    }
    if (!line.recognizedText) {
        line.recognizedText = sent;
    }
    // With the term list as it is now: a rule added while the request ran
    // was run over the lines before this answer came.
    line.text = lines_.compiledTerms()->applyCorrections(corrected);
    transcript.replace(*at, line);
    lines_.markDraftDirty();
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
