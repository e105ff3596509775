#include "app/AppState.h"

#include "app/CompiledUserTerms.h"
#include "app/CorrectionPass.h"
#include "app/CorrectionRules.h"
#include "app/LiveRuns.h"
#include "app/MainThreadPost.h"
#include "data/SessionLog.h"
#include "llm/TermExplainer.h"

namespace {

// Echoes are looked for among this many newest lines.
constexpr int echoWindowLines = 5;
// How long a microphone line waits for the other party's side.
constexpr auto heldLimit = std::chrono::seconds(4);
constexpr int transcriptLimit = 20000;

// Whether a new line waits for its live correction before the user sees it
// final: long lines always, shorter ones when they seem to name a term of the
// user's list.
bool waitsForCorrection(const TranscriptLine& line, const CompiledUserTerms& userTerms) {
    const qsizetype length = line.text.size();
    if (length > CorrectionRules::shortLineLimit) {
        return true;
    }
    return !userTerms.lines().isEmpty() && length >= CorrectionRules::termCheckMinimum &&
           userTerms.isMentionedIn(line);
}

} // namespace

void AppState::handleFinalText(const QString& text, const QStringList& uncertainWords,
                               const std::optional<QString>& speaker,
                               const std::optional<CaptureSpan>& spoken) {
    if (viewingHistory()) {
        return;
    }
    // The other party's side may still be recognising what the microphone
    // echoed: the microphone line waits until that side has delivered
    // everything captured before the line ended, or the echo window passed.
    // Later microphone lines queue behind it, so the order stays.
    const bool otherSideRuns = workers_->pipeline || !live_->finishing.empty();
    if (speaker == Speaker::self && spoken && otherSideRuns) {
        const bool caughtUp = live_->peerSettled && *live_->peerSettled >= spoken->last;
        if (!caughtUp || !live_->held.empty()) {
            live_->held.push_back(
                {text, uncertainWords, *spoken, LiveRuns::Clock::now() + heldLimit});
            releaseHeldSelfLines(false);
            return;
        }
    }
    takeFinalText(text, uncertainWords, speaker, spoken);
    if (speaker == Speaker::peer && spoken) {
        // That side delivers in the order spoken: nothing before this is to come.
        handlePeerProgress({.settledUntil = spoken->last});
    }
}

void AppState::takeFinalText(const QString& text, const QStringList& uncertainWords,
                             const std::optional<QString>& speaker,
                             const std::optional<CaptureSpan>& spoken) {
    if (viewingHistory()) {
        return;
    }
    const QDateTime now = env_->now();

    // The microphone often picks up the other party from the speakers; what
    // it hears while they speak, or within a moment of it, is their words
    // again: one of their lines, or several of them run together.
    if (speaker == Speaker::self) {
        QStringList peerTexts;
        for (const TranscriptLine& line : transcript().newest(echoWindowLines)) {
            if (CorrectionRules::isEchoWindowPeerLine(line, spoken, now)) {
                peerTexts.append(line.originalText.value_or(line.text));
            }
        }
        if (CorrectionRules::isEchoOfPeerTexts(text, peerTexts)) {
            assignSelfInterim(QString());
            updateInterimDisplay();
            sessionLog(QStringLiteral("echo-suppressed: ") + text);
            return;
        }
    }

    const std::shared_ptr<const CompiledUserTerms> terms = compiledUserTerms();
    const QString corrected = terms->applyCorrections(text);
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
        .spoken = spoken,
    };
    line.pendingCorrection = waitsForCorrection(line, *terms);
    transcript().append(line);
    transcript().keepNewest(transcriptLimit);
    assignDraftDirty(true);

    if (line.pendingCorrection) {
        scheduleCorrection(line.id, line.text);
    } else if (workers_->explainer) {
        workers_->explainer->feed(line.text);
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
