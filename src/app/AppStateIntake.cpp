#include "app/AppState.h"

#include "app/CorrectionPass.h"
#include "app/CorrectionRules.h"
#include "app/MainThreadPost.h"
#include "data/SessionLog.h"
#include "data/UserTerms.h"
#include "llm/TermExplainer.h"

namespace {

// Echoes are looked for among this many newest lines.
constexpr int echoWindowLines = 5;
constexpr int transcriptLimit = 20000;
// The idle pass looks at the newest lines only and asks about a few.
constexpr int idleRecentLines = 30;
constexpr int idleLinesPerPass = 3;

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
        for (const TranscriptLine& line : transcript().newest(echoWindowLines)) {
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
    const QList<TranscriptLine> candidates = retroCandidates(transcript().newest(idleRecentLines));
    if (candidates.isEmpty()) {
        return QtFuture::makeReadyFuture();
    }
    QList<QUuid> ids;
    for (const TranscriptLine& line : candidates.mid(0, idleLinesPerPass)) {
        ids.append(line.id);
    }
    // Each line with the one before it as context, and asked about once. A
    // stop does not cancel the pass: it finishes its lines.
    auto pass = std::make_shared<CorrectionPass>(
        *this, CorrectionPass::Options{.logTag = QStringLiteral("idle-retro: "),
                                       .withContext = true,
                                       .marksProcessed = true,
                                       .task = nullptr});
    assignRetroRunning(true);
    pass->begin(std::move(ids));
    return continueOnMainThread(this, pass->future(), [this] { assignRetroRunning(false); });
}
