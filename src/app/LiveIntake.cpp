#include "app/LiveIntake.h"

#include "app/CompiledUserTerms.h"
#include "app/CorrectionRules.h"
#include "app/LostSpeech.h"
#include "app/MainThreadPost.h"
#include "app/SessionWorkers.h"
#include "app/TranscriptMapping.h"
#include "app/TranscriptModel.h"
#include "audio/TranscriptionPipeline.h"
#include "data/SessionLog.h"
#include "data/SessionStore.h"
#include "data/UserTerms.h"
#include "platform/HeapTrim.h"

#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

// How long a stopped session's last speech may take to be recognised.
constexpr auto finishLimit = 10s;
// At a quit, what the pipelines need past the deadline to hand in the
// speech they give up there.
constexpr auto giveUpGrace = 250ms;

// The pipelines' threads let go of their buffers as they end, a moment after
// their last report.
constexpr auto heapReleaseDelay = 1s;

// A session's workers leave their freed buffers in the allocator's arenas:
// once they have ended and no other session runs, those pages go back.
void releaseSessionHeapWhenIdle(const std::function<bool()>& idle, LiveIntake& live) {
    QTimer::singleShot(heapReleaseDelay, &live, [idle, &live] {
        if (idle() && !live.finishingSpeech()) {
            (void)QtConcurrent::run(&HeapTrim::releaseFreeMemory);
        }
    });
}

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

LiveIntake::LiveIntake(SessionWorkers& workers, LiveLines lines, Hooks hooks, QObject* parent)
    : QObject(parent), workers_(workers), lines_(std::move(lines)), hooks_(std::move(hooks)) {
    healthTimer_.setInterval(1000);
    connect(&healthTimer_, &QTimer::timeout, this, &LiveIntake::updateRecognizerFailure);
    heldTimer_.setSingleShot(true);
    connect(&heldTimer_, &QTimer::timeout, this, [this] { releaseHeldSelfLines(false); });
}

LiveIntake::~LiveIntake() = default;

void LiveIntake::makePipelines() {
    if (!workers_.engine) {
        return;
    }
    // Leftovers of a session whose capture could not be rebuilt go first,
    // so that no ring is ever read by two running pipelines.
    workers_.pipeline.reset();
    workers_.micPipeline.reset();
    current_ = ++lastRun_;
    peerSettled_.reset();
    resetRecognizerHealth();

    switch (hooks_.source().kind) {
    case AudioSource::Kind::SystemAndMic: {
        auto peer = makePipeline(workers_.ring, Speaker::Kind::Peer, true);
        auto self = makePipeline(workers_.micRing, Speaker::Kind::Self, false);
        peer->start();
        self->start();
        workers_.pipeline = std::move(peer);
        workers_.micPipeline = std::move(self);
        break;
    }
    case AudioSource::Kind::System:
        workers_.pipeline = makePipeline(workers_.ring, Speaker::Kind::None, true);
        workers_.pipeline->start();
        break;
    case AudioSource::Kind::Microphone:
        workers_.micPipeline = makePipeline(workers_.micRing, Speaker::Kind::None, false);
        workers_.micPipeline->start();
        break;
    }
}

std::unique_ptr<TranscriptionPipeline>
LiveIntake::makePipeline(const std::shared_ptr<PCMRingBuffer>& ring, Speaker::Kind speaker,
                         bool peerSide) {
    const QPointer<LiveIntake> weak(this);
    const quint64 run = current_;
    const std::shared_ptr<LiveInbox> inbox = inbox_;
    const auto drain = [weak] {
        postToMainThread(weak, [](LiveIntake& live) { live.drainInbox(); });
    };
    TranscriptionPipeline::Callbacks callbacks{
        .onText =
            [inbox, drain, run, speaker](const TranscriptionPipeline::FinalText& text) {
                inbox->push(LiveInbox::Final{.run = run, .speaker = speaker, .text = text});
                drain();
            },
        .onInterim =
            [weak, peerSide](const QString& text) {
                postToMainThread(weak, [text, peerSide](LiveIntake& live) {
                    if (peerSide) {
                        live.updateInterimDisplay(text, std::nullopt);
                    } else {
                        live.updateInterimDisplay(std::nullopt, text);
                    }
                });
            },
        .onRecognition =
            [weak](const TranscriptionPipeline::Recognition& recognition) {
                postToMainThread(
                    weak, [recognition](LiveIntake& live) { live.handleRecognition(recognition); });
            },
        .onProgress = {},
        .onFinished =
            [inbox, drain, run](const TranscriptionPipeline::Finished& result) {
                inbox->push(LiveInbox::Finished{.run = run, .result = result});
                drain();
            },
        .onUnrecognized =
            [inbox, drain, run, speaker](const TranscriptionPipeline::Unrecognized& speech) {
                inbox->push(LiveInbox::Lost{.run = run, .speaker = speaker, .speech = speech});
                drain();
            },
    };
    // Only the other party's side is waited for, and only when both run.
    // Its progress goes the way of its texts, so it never overtakes one.
    if (peerSide && speaker != Speaker::Kind::None) {
        callbacks.onProgress = [inbox, drain](const TranscriptionPipeline::Progress& progress) {
            inbox->push(LiveInbox::Progress{.progress = progress});
            drain();
        };
    }
    return std::make_unique<TranscriptionPipeline>(ring, workers_.engine, std::move(callbacks));
}

void LiveIntake::drainInbox() {
    for (LiveInbox::Event& event : inbox_->take()) {
        if (auto* finished = std::get_if<LiveInbox::Finished>(&event)) {
            pipelineFinished(finished->run, finished->result);
            continue;
        }
        if (auto* progress = std::get_if<LiveInbox::Progress>(&event)) {
            handlePeerProgress(progress->progress);
            continue;
        }
        // The last speech of a session that was archived meanwhile belongs
        // to that session, not to the one now on screen.
        const auto ofArchivedSession = [this](quint64 runID) {
            const auto run = finishing_.find(runID);
            return run != finishing_.end() &&
                   (lines_.reviewing() || hooks_.sessionID() != run->second.sessionID);
        };
        if (auto* lost = std::get_if<LiveInbox::Lost>(&event)) {
            if (ofArchivedSession(lost->run)) {
                const TranscriptLine line = lostSpeechLine(lost->speaker, lost->speech);
                noteLostSpeech(lost->speech);
                appendToArchivedSession(TranscriptMapping::toStored(line),
                                        QStringLiteral("unrecognized: ") + line.text);
            } else {
                handleLostSpeech(lost->speaker, lost->speech);
            }
            continue;
        }
        const auto& final = std::get<LiveInbox::Final>(event);
        if (ofArchivedSession(final.run)) {
            const QString corrected =
                UserTerms::applyCorrections(final.text.text, hooks_.userTerms());
            appendToArchivedSession(
                {.text = corrected, .date = hooks_.now(), .speaker = {.kind = final.speaker}},
                QStringLiteral("transcript: ") + Speaker::tagOf(final.speaker) + corrected);
            continue;
        }
        handleFinalText(final.text.text, final.text.lowConfidenceWords, final.speaker,
                        final.text.spoken);
    }
}

void LiveIntake::finishPipelines() {
    Finishing run{.sessionID = hooks_.sessionID(),
                  .pipelinesLeft = 0,
                  .pipelines = {},
                  .deadline = Clock::now() + finishLimit};
    for (auto* slot : {&workers_.pipeline, &workers_.micPipeline}) {
        if (*slot) {
            (*slot)->finish(finishLimit);
            run.pipelines.push_back(std::move(*slot));
        }
    }
    if (run.pipelines.empty()) {
        if (!finishingSpeech()) {
            healthTimer_.stop();
        }
        return;
    }
    run.pipelinesLeft = int(run.pipelines.size());
    finishing_[current_] = std::move(run);
    assignFinishingSpeech(true);
}

void LiveIntake::pipelineFinished(quint64 run, const TranscriptionPipeline::Finished& result) {
    const auto found = finishing_.find(run);
    if (result.droppedSegments > 0) {
        if (found != finishing_.end() && found->second.quitBudget) {
            sessionLog(QString::asprintf(
                "quit: %.1fs of speech dropped, not recognised within the quit's %.1fs",
                result.droppedSeconds, double(found->second.quitBudget->count()) / 1000));
        } else {
            sessionLog(QString::asprintf(
                "stop: %.1fs of speech dropped, not recognised within %llds",
                result.droppedSeconds, qlonglong(finishLimit.count())));
        }
    }
    if (found == finishing_.end() || --found->second.pipelinesLeft > 0) {
        return;
    }
    finishing_.erase(found);
    if (finishing_.empty()) {
        archivedWhileFinishing_.reset();
        assignFinishingSpeech(false);
        if (!workers_.pipeline) {
            // No other side left to wait for.
            releaseHeldSelfLines(true);
        }
        if (!workers_.pipeline && !workers_.micPipeline) {
            healthTimer_.stop();
            releaseSessionHeapWhenIdle(hooks_.idle, *this);
        }
    }
}

void LiveIntake::waitForFinishingSpeech(std::chrono::steady_clock::time_point deadline) {
    quitting_ = true;
    int left = 0;
    const auto limit = std::chrono::ceil<std::chrono::milliseconds>(std::max(
        deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{}));
    for (auto& [run, finishing] : finishing_) {
        left += finishing.pipelinesLeft;
        if (deadline < finishing.deadline) {
            finishing.deadline = deadline;
            finishing.quitBudget = limit;
        }
        // Until the deadline and no longer: then what is left is given up,
        // each piece marked where it was said.
        for (const auto& pipeline : finishing.pipelines) {
            pipeline->finish(limit);
        }
    }
    if (left > 0 && !inbox_->waitForFinished(left, deadline + giveUpGrace)) {
        sessionLog(
            QStringLiteral("quit: the last speech was still being recognised and is dropped"));
    }
    drainInbox();
    releaseHeldSelfLines(true);
    // Released, the stragglers cancel their recognitions.
    finishing_.clear();
    assignFinishingSpeech(false);
}

void LiveIntake::releaseHeldLines() {
    releaseHeldSelfLines(true);
}

bool LiveIntake::finishingRunOf(const QUuid& sessionID) const {
    return std::any_of(finishing_.begin(), finishing_.end(),
                       [&](const auto& entry) { return entry.second.sessionID == sessionID; });
}

void LiveIntake::keepArchivedForFinishing(const SavedSession& archived) {
    if (finishingRunOf(archived.id)) {
        archivedWhileFinishing_ = archived;
    }
}

void LiveIntake::appendToArchivedSession(const SavedSession::Line& line, const QString& logged) {
    std::optional<SavedSession>& archived = archivedWhileFinishing_;
    if (!archived) {
        sessionLog(QStringLiteral("stop: dropped, its session is gone: ") + line.text);
        return;
    }
    archived->lines.append(line);
    sessionLog(logged);
    if (!SessionStore::save(*archived)) {
        return;
    }
    // The same session under review shows the line too, and keeps it when
    // an edit there rewrites the file.
    if (hooks_.reviewedSessionID() == archived->id) {
        hooks_.reviewedSessionSaved(*archived);
        lines_.transcript.append(TranscriptMapping::toScreen(line));
    }
    hooks_.historyChanged();
}

TranscriptLine LiveIntake::lostSpeechLine(Speaker::Kind speaker,
                                          const TranscriptionPipeline::Unrecognized& speech) {
    const QDateTime now = hooks_.now();
    // Capture times are on the steady clock; the line shows the wall clock.
    const Clock::time_point steadyNow = Clock::now();
    const auto wall = [&](Clock::time_point at) {
        return now.addMSecs(
            -std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow - at).count());
    };
    return TranscriptLine{
        .text = LostSpeech::markerText(wall(speech.spoken.first), wall(speech.spoken.last),
                                       LostSpeech::reason(speech, quitting_)),
        .speaker = {.kind = speaker},
        .date = now,
        .unrecognized = true,
    };
}

void LiveIntake::noteLostSpeech(const TranscriptionPipeline::Unrecognized& speech) {
    assignLostSpeech(lostSpeech() + 1);
    assignLostSpeechReason(LostSpeech::reason(speech, quitting_));
}

void LiveIntake::dismissLostSpeech() {
    assignLostSpeech(0);
    assignLostSpeechReason(QString());
}

void LiveIntake::handleLostSpeech(Speaker::Kind speaker,
                                  const TranscriptionPipeline::Unrecognized& speech) {
    if (lines_.reviewing()) {
        return;
    }
    // A microphone piece keeps its turn behind the lines that wait for the
    // other side; it needs no echo check of its own.
    if (speaker == Speaker::Kind::Self && !held_.empty()) {
        held_.push_back({.text = {},
                         .uncertainWords = {},
                         .spoken = speech.spoken,
                         .until = Clock::now() + heldLimit,
                         .lost = speech});
        releaseHeldSelfLines(false);
        return;
    }
    takeLostSpeech(speaker, speech);
    if (speaker == Speaker::Kind::Peer) {
        // That side delivers in the order spoken: nothing before this is to come.
        handlePeerProgress({.settledUntil = speech.spoken.last});
    }
}

void LiveIntake::takeLostSpeech(Speaker::Kind speaker,
                                const TranscriptionPipeline::Unrecognized& speech) {
    if (lines_.reviewing()) {
        return;
    }
    const TranscriptLine line = lostSpeechLine(speaker, speech);
    sessionLog(QStringLiteral("unrecognized: ") + Speaker::tagOf(speaker) + line.text);
    clearInterimOf(speaker);
    lines_.transcript.append(line);
    lines_.transcript.keepNewest(transcriptLimit);
    lines_.markDraftDirty();
    noteLostSpeech(speech);
}

void LiveIntake::resetRecognizerHealth() {
    health_.reset();
    assignRecognizerFailure(std::nullopt);
    dismissLostSpeech();
    quitting_ = false;
    healthTimer_.start();
}

void LiveIntake::handleRecognition(const TranscriptionPipeline::Recognition& recognition) {
    using Kind = TranscriptionPipeline::Recognition::Kind;
    switch (recognition.kind) {
    case Kind::Started:
        health_.started(hooks_.now());
        break;
    case Kind::Recognized:
        health_.recognized();
        break;
    case Kind::Failed:
        health_.failed(hooks_.now(), recognition.error);
        break;
    case Kind::Cancelled:
        break;
    }
    updateRecognizerFailure();
}

void LiveIntake::updateRecognizerFailure() {
    // Once failing it stays so until a recognition comes back; the detail
    // follows the newest failure.
    const RecognizerHealth& health = health_;
    assignRecognizerFailure(health.failing(hooks_.now()) ? std::optional(health.lastError())
                                                         : std::nullopt);
}

void LiveIntake::handlePeerProgress(const TranscriptionPipeline::Progress& progress) {
    if (!peerSettled_ || *peerSettled_ < progress.settledUntil) {
        peerSettled_ = progress.settledUntil;
    }
    releaseHeldSelfLines(false);
}

void LiveIntake::releaseHeldSelfLines(bool all) {
    const Clock::time_point now = Clock::now();
    while (!held_.empty()) {
        const Held& front = held_.front();
        const bool caughtUp = peerSettled_ && *peerSettled_ >= front.spoken.last;
        if (!all && !caughtUp && now < front.until) {
            break;
        }
        Held line = std::move(held_.front());
        held_.pop_front();
        if (line.lost) {
            takeLostSpeech(Speaker::Kind::Self, *line.lost);
        } else {
            takeFinalText(line.text, line.uncertainWords, Speaker::Kind::Self, line.spoken);
        }
    }
    if (held_.empty()) {
        heldTimer_.stop();
    } else {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(held_.front().until - now);
        heldTimer_.start(std::max(wait, 1ms));
    }
}

void LiveIntake::handleFinalText(const QString& text, const QStringList& uncertainWords,
                                 Speaker::Kind speaker, const std::optional<CaptureSpan>& spoken) {
    if (lines_.reviewing()) {
        return;
    }
    // The other party's side may still be recognising what the microphone
    // echoed: the microphone line waits until that side has delivered
    // everything captured before the line ended, or the echo window passed.
    // Later microphone lines queue behind it, so the order stays.
    const bool otherSideRuns = workers_.pipeline || !finishing_.empty();
    if (speaker == Speaker::Kind::Self && spoken && otherSideRuns) {
        const bool caughtUp = peerSettled_ && *peerSettled_ >= spoken->last;
        if (!caughtUp || !held_.empty()) {
            held_.push_back({text, uncertainWords, *spoken, Clock::now() + heldLimit});
            releaseHeldSelfLines(false);
            return;
        }
    }
    takeFinalText(text, uncertainWords, speaker, spoken);
    if (speaker == Speaker::Kind::Peer && spoken) {
        // That side delivers in the order spoken: nothing before this is to come.
        handlePeerProgress({.settledUntil = spoken->last});
    }
}

void LiveIntake::takeFinalText(const QString& text, const QStringList& uncertainWords,
                               Speaker::Kind speaker, const std::optional<CaptureSpan>& spoken) {
    if (lines_.reviewing()) {
        return;
    }
    const QDateTime now = hooks_.now();

    // The microphone often picks up the other party from the speakers; what
    // it hears while they speak, or within a moment of it, is their words
    // again: one of their lines, or several of them run together.
    if (speaker == Speaker::Kind::Self) {
        QStringList peerTexts;
        for (const TranscriptLine& line : lines_.transcript.newest(echoWindowLines)) {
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

    const std::shared_ptr<const CompiledUserTerms> terms = lines_.compiledTerms();
    const QString corrected = terms->applyCorrections(text);
    sessionLog(QStringLiteral("transcript: ") + Speaker::tagOf(speaker) + corrected);
    if (!uncertainWords.isEmpty()) {
        sessionLog(QStringLiteral("uncertain: ") + uncertainWords.join(QStringLiteral(", ")));
    }

    clearInterimOf(speaker);

    TranscriptLine line{
        .text = corrected,
        .speaker = {.kind = speaker},
        .pendingCorrection = false,
        .uncertainWords = uncertainWords,
        .date = now,
        .spoken = spoken,
    };
    line.pendingCorrection = hooks_.correcting() && waitsForCorrection(line, *terms);
    lines_.transcript.append(line);
    lines_.transcript.keepNewest(transcriptLimit);
    lines_.markDraftDirty();

    if (line.pendingCorrection) {
        hooks_.correct(line.id, line.text);
    } else {
        hooks_.settled(line.text);
    }
}

void LiveIntake::clearInterimOf(Speaker::Kind speaker) {
    if (speaker != Speaker::Kind::Self) {
        assignPeerInterim(QString());
    }
    if (speaker != Speaker::Kind::Peer) {
        assignSelfInterim(QString());
    }
    updateInterimDisplay();
}

void LiveIntake::clearInterim() {
    assignPeerInterim(QString());
    assignSelfInterim(QString());
    assignInterimText(QString());
}

void LiveIntake::updateInterimDisplay(const std::optional<QString>& peerText,
                                      const std::optional<QString>& selfText) {
    if (lines_.reviewing()) {
        return;
    }
    if (peerText) {
        assignPeerInterim(*peerText);
    }
    if (selfText) {
        assignSelfInterim(*selfText);
    }
    switch (hooks_.source().kind) {
    case AudioSource::Kind::SystemAndMic: {
        QStringList parts;
        if (!peerInterim().isEmpty()) {
            parts.append(Speaker::tagOf(Speaker::Kind::Peer) + peerInterim());
        }
        if (!selfInterim().isEmpty()) {
            parts.append(Speaker::tagOf(Speaker::Kind::Self) + selfInterim());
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
