#include "app/AppState.h"

#include "app/CorrectionRules.h"
#include "data/SessionLog.h"
#include "data/UserTerms.h"
#include "llm/TermExplainer.h"

#include <QPointer>
#include <QPromise>

#include <algorithm>

namespace {

// Echoes are looked for among this many newest lines.
constexpr int echoWindowLines = 5;
constexpr int transcriptLimit = 20000;
// The idle pass looks at the newest lines only and asks about a few.
constexpr int idleRecentLines = 30;
constexpr int idleLinesPerPass = 3;

QList<TranscriptLine> newest(const QList<TranscriptLine>& lines, qsizetype count) {
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

// Whether a new line waits for its live correction before the user sees it
// final: long lines always, shorter ones when they seem to name a term of the
// user's list.
bool waitsForCorrection(const TranscriptLine& line, const QStringList& userTerms) {
    const qsizetype length = line.text.size();
    if (length > CorrectionRules::shortLineLimit) {
        return true;
    }
    return !userTerms.isEmpty() && length >= CorrectionRules::termCheckMinimum &&
           AppState::lineMentionsUserTerm(line, userTerms);
}

// One idle re-correction pass: asks about a few recent lines, one after the
// other, each with the line before it as context. It is not cancelled by a
// stop; it finishes its lines.
class IdleRetroPass : public std::enable_shared_from_this<IdleRetroPass> {
public:
    IdleRetroPass(AppState& state, QList<QUuid> ids) : state_(&state), ids_(std::move(ids)) {
        promise_.start();
        state.assignRetroRunning(true);
        glossary_ = state.correctionTermList(CorrectionRules::glossaryLimit);
    }

    QFuture<void> future() { return promise_.future(); }

    void next() {
        for (; state_ && index_ < ids_.size(); ++index_) {
            const QUuid id = ids_.at(index_);
            const std::optional<int> at = state_->transcript().lastIndexOf(id);
            if (!at || !untouched(state_->transcript().at(*at))) {
                continue;
            }
            // Asked about once, whatever the answer.
            QSet<QUuid> processed = state_->retroProcessed();
            processed.insert(id);
            state_->assignRetroProcessed(processed);

            const QString sent = state_->transcript().at(*at).text;
            CorrectionRules::Request request{
                .client = state_->llm(),
                .sentence = sent,
                .glossary = glossary_,
                .context = *at > 0 ? std::optional(state_->transcript().at(*at - 1).text) : std::nullopt,
                .scene = state_->scenePrompt(),
            };
            CorrectionRules::send(state_, std::move(request), {},
                                  [self = shared_from_this(), sent](CorrectionRules::Reply reply) {
                self->handleReply(sent, reply);
            });
            return;
        }
        end();
    }

private:
    bool untouched(const TranscriptLine& line) const { return state_->mayRewrite(line); }

    void handleReply(const QString& sent, const CorrectionRules::Reply& reply) {
        if (state_ && reply && *reply != sent && CorrectionRules::keepsReplyLength(sent, *reply)) {
            write(sent, *reply);
        }
        ++index_;
        next();
    }

    void write(const QString& sent, const QString& corrected) {
        // The live session may have given way to a saved one under review;
        // its lines belong to a stored file and stay as they are.
        if (state_->viewingHistory()) {
            return;
        }
        const std::optional<int> at = state_->transcript().indexOf(ids_.at(index_));
        if (!at) {
            return;
        }
        TranscriptLine line = state_->transcript().at(*at);
        if (!untouched(line) || line.text != sent) {
            return;
        }
        line.text = corrected;
        state_->transcript().replace(*at, line);
        state_->assignDraftDirty(true);
        sessionLog(QStringLiteral("idle-retro: ") + corrected);
    }

    void end() {
        if (ended_) {
            return;
        }
        ended_ = true;
        if (state_) {
            state_->assignRetroRunning(false);
        }
        promise_.finish();
    }

    QPointer<AppState> state_;
    const QList<QUuid> ids_;
    QStringList glossary_;
    qsizetype index_ = 0;
    QPromise<void> promise_;
    bool ended_ = false;
};

} // namespace

void AppState::handleFinalText(const QString& text, const QStringList& uncertainWords,
                               const std::optional<QString>& speaker) {
    if (viewingHistory()) {
        return;
    }
    const QDateTime now = env_->now();

    // The microphone often picks up the other party from the speakers; what
    // it hears within a moment of their line is that line again.
    if (speaker == Speaker::self) {
        for (const TranscriptLine& line : newest(transcript().lines(), echoWindowLines)) {
            if (!isRecentPeerLine(line, now)) {
                continue;
            }
            if (isNearDuplicateText(text, line.originalText.value_or(line.text))) {
                assignSelfInterim(QString());
                updateInterimDisplay();
                sessionLog(QStringLiteral("echo-suppressed: ") + text);
                return;
            }
        }
    }

    const QString corrected = UserTerms::applyCorrections(text, userTerms());
    sessionLog(QStringLiteral("transcript: ") + (speaker ? QStringLiteral("[%1] ").arg(*speaker) : QString()) +
               corrected);
    if (!uncertainWords.isEmpty()) {
        sessionLog(QStringLiteral("uncertain: ") + uncertainWords.join(QStringLiteral(", ")));
    }

    if (speaker != Speaker::self) {
        assignPeerInterim(QString());
    }
    if (speaker != Speaker::peer) {
        assignSelfInterim(QString());
    }
    updateInterimDisplay();

    TranscriptLine line{
        .text = corrected,
        .speaker = speaker,
        .pendingCorrection = false,
        .uncertainWords = uncertainWords,
        .date = now,
    };
    line.pendingCorrection = waitsForCorrection(line, userTerms());
    transcript().append(line);
    transcript().keepNewest(transcriptLimit);
    assignDraftDirty(true);
    updateExplainerDeferFlag();

    if (line.pendingCorrection) {
        scheduleCorrection(line.id, line.text);
    } else if (explainer_) {
        explainer_->feed(line.text);
    }
}

void AppState::updateInterimDisplay(const std::optional<QString>& peerText,
                                    const std::optional<QString>& selfText) {
    if (viewingHistory()) {
        return;
    }
    if (peerText) {
        assignPeerInterim(*peerText);
    }
    if (selfText) {
        assignSelfInterim(*selfText);
    }
    switch (source().kind) {
    case AudioSource::Kind::SystemAndMic: {
        QStringList parts;
        if (!peerInterim().isEmpty()) {
            parts.append(QStringLiteral("[对方] ") + peerInterim());
        }
        if (!selfInterim().isEmpty()) {
            parts.append(QStringLiteral("[我] ") + selfInterim());
        }
        assignInterimText(parts.join(QLatin1Char('\n')));
        break;
    }
    case AudioSource::Kind::System:
        assignInterimText(peerInterim());
        break;
    case AudioSource::Kind::Microphone:
        assignInterimText(selfInterim());
        break;
    }
}

QFuture<void> AppState::runIdleRetroPass() {
    // Live corrections go first, and a local model stays free for an export:
    // the same wait as the explainer's.
    if (retroRunning() || isLLMBusy()) {
        return QtFuture::makeReadyFuture();
    }
    const QList<TranscriptLine> candidates = retroCandidates(newest(transcript().lines(), idleRecentLines));
    if (candidates.isEmpty()) {
        return QtFuture::makeReadyFuture();
    }
    QList<QUuid> ids;
    for (const TranscriptLine& line : candidates.mid(0, idleLinesPerPass)) {
        ids.append(line.id);
    }
    auto pass = std::make_shared<IdleRetroPass>(*this, std::move(ids));
    QFuture<void> done = pass->future();
    pass->next();
    return done;
}
