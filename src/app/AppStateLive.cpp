/*
 * Carries recognised speech from the pipelines to the main thread and follows each pipeline until
 * its last report after a stop. Final texts and finish reports share one inbox, while interim
 * text, recognition health and the other party's progress are posted directly. A stopped run moves
 * into the finishing map with its session id, which decides whether late text goes on screen or
 * into the archived session. Microphone lines wait in a queue until the other side catches up,
 * their deadline passes or a release is forced.
 */
#include "app/AppState.h"
#include "app/DomainSettings.h"

#include "app/HistoryController.h"
#include "app/LiveRuns.h"
#include "app/MainThreadPost.h"
#include "data/SessionLog.h"
#include "data/SessionStore.h"
#include "data/UserTerms.h"
#include "platform/HeapTrim.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

using namespace std::chrono_literals;

// How long a stopped session's last speech may take to be recognised.
constexpr auto finishLimit = 10s;

// The pipelines' threads let go of their buffers as they end, a moment after
// their last report.
constexpr auto heapReleaseDelay = 1s;

// A session's workers leave their freed buffers in the allocator's arenas:
// once they have ended and no other session runs, those pages go back.
void releaseSessionHeapWhenIdle(AppState& state) {
    // The state is the timer's context object, so the call is dropped if the state is destroyed
    // first. The idle check runs when the timer fires, because a new session may have started
    // within the delay.
    QTimer::singleShot(heapReleaseDelay, &state, [&state] {
        if (state.phase() == AppState::Phase::Idle && !state.finishingSpeech()) {
            (void)QtConcurrent::run(&HeapTrim::releaseFreeMemory);
        }
    });
}

} // namespace

// Call this once: a second call would connect both timers again and run their handlers twice per
// tick.
void AppState::armLiveTimers() {
    // Health is judged against the clock as well as by events, so it is looked at each second even
    // when no report comes in.
    live_->healthTimer.setInterval(1000);
    connect(&live_->healthTimer, &QTimer::timeout, this, &AppState::updateRecognizerFailure);
    live_->heldTimer.setSingleShot(true);
    connect(&live_->heldTimer, &QTimer::timeout, this, [this] { releaseHeldSelfLines(false); });
}

std::unique_ptr<TranscriptionPipeline>
AppState::makePipeline(const std::shared_ptr<PCMRingBuffer>& ring,
                       const std::optional<QString>& speaker, bool peerSide) {
    const QPointer<AppState> weak(this);
    // Fixed at creation, because the current run number may have moved on by the time a late
    // callback arrives.
    const quint64 run = live_->current;
    // Shared with the callbacks, which can outlast a stop. waitForFinishingSpeech blocks the main
    // thread, where posted calls cannot run, and reads this inbox directly.
    const std::shared_ptr<LiveInbox> inbox = live_->inbox;
    const auto drain = [weak] {
        postToMainThread(weak, [](AppState& state) { state.drainLiveInbox(); });
    };
    TranscriptionPipeline::Callbacks callbacks{
        .onText =
            [inbox, drain, run, speaker](const TranscriptionPipeline::FinalText& text) {
                inbox->push(LiveInbox::Final{.run = run, .speaker = speaker, .text = text});
                drain();
            },
        .onInterim =
            [weak, peerSide](const QString& text) {
                postToMainThread(weak, [text, peerSide](AppState& state) {
                    // The side passed as nullopt keeps its interim text, so one side's update does
                    // not wipe the other's.
                    if (peerSide) {
                        state.updateInterimDisplay(text, std::nullopt);
                    } else {
                        state.updateInterimDisplay(std::nullopt, text);
                    }
                });
            },
        .onRecognition =
            [weak](const TranscriptionPipeline::Recognition& recognition) {
                postToMainThread(
                    weak, [recognition](AppState& state) { state.handleRecognition(recognition); });
            },
        .onProgress = {},
        .onFinished =
            [inbox, drain, run](const TranscriptionPipeline::Finished& result) {
                // Queued behind the texts already pushed, so those are handled while their run is
                // still in the finishing map.
                inbox->push(LiveInbox::Finished{.run = run, .result = result});
                drain();
            },
    };
    // Only the other party's side is waited for, and only when both run.
    if (peerSide && speaker) {
        callbacks.onProgress = [weak](const TranscriptionPipeline::Progress& progress) {
            postToMainThread(weak,
                             [progress](AppState& state) { state.handlePeerProgress(progress); });
        };
    }
    return std::make_unique<TranscriptionPipeline>(ring, workers_->engine, std::move(callbacks));
}

void AppState::drainLiveInbox() {
    for (LiveInbox::Event& event : live_->inbox->take()) {
        if (auto* finished = std::get_if<LiveInbox::Finished>(&event)) {
            pipelineFinished(finished->run, finished->result);
            continue;
        }
        const auto& final = std::get<LiveInbox::Final>(event);
        // A run that is still capturing is not in this map, so its text takes the normal path to
        // the screen.
        const auto run = live_->finishing.find(final.run);
        // The last speech of a session that was archived meanwhile belongs
        // to that session, not to the one now on screen.
        if (run != live_->finishing.end() &&
            (viewingHistory() || currentSessionID() != run->second.sessionID)) {
            appendToArchivedSession(final.text.text, final.speaker);
            continue;
        }
        handleFinalText(final.text.text, final.text.lowConfidenceWords, final.speaker,
                        final.text.spoken);
    }
}

void AppState::finishPipelines() {
    LiveRuns::Finishing run{.sessionID = currentSessionID(), .pipelinesLeft = 0, .pipelines = {}};
    for (auto* slot : {&workers_->pipeline, &workers_->micPipeline}) {
        if (*slot) {
            (*slot)->finish(finishLimit);
            // Moving the pipeline out empties the slot, so a new session can fill it while this
            // one is still finishing.
            run.pipelines.push_back(std::move(*slot));
        }
    }
    if (run.pipelines.empty()) {
        return;
    }
    run.pipelinesLeft = int(run.pipelines.size());
    // Stored under the number that makePipeline gave the callbacks, so this must run before the
    // current run number changes.
    live_->finishing[live_->current] = std::move(run);
    assignFinishingSpeech(true);
}

void AppState::pipelineFinished(quint64 run, const TranscriptionPipeline::Finished& result) {
    if (result.droppedSegments > 0) {
        sessionLog(QString::asprintf("stop: %.1fs of speech dropped, not recognised within %llds",
                                     result.droppedSeconds, qlonglong(finishLimit.count())));
    }
    // With two pipelines the first report takes the count from 2 to 1 and returns; the second
    // reaches 0 and erases the run, which destroys both pipelines. A run no longer in the map is
    // ignored.
    const auto found = live_->finishing.find(run);
    if (found == live_->finishing.end() || --found->second.pipelinesLeft > 0) {
        return;
    }
    live_->finishing.erase(found);
    if (live_->finishing.empty()) {
        live_->archivedWhileFinishing.reset();
        assignFinishingSpeech(false);
        // A new session may already have its own other side, whose progress then decides when held
        // lines go.
        if (!workers_->pipeline) {
            // No other side left to wait for.
            releaseHeldSelfLines(true);
        }
        if (!workers_->pipeline && !workers_->micPipeline) {
            live_->healthTimer.stop();
            releaseSessionHeapWhenIdle(*this);
        }
    }
}

void AppState::waitForFinishingSpeech(std::chrono::steady_clock::time_point deadline) {
    int left = 0;
    for (const auto& [run, finishing] : live_->finishing) {
        left += finishing.pipelinesLeft;
    }
    // With nothing left to finish there is no wait. After a timeout the inbox is still drained, so
    // texts that arrived before the deadline are kept.
    if (left > 0 && !live_->inbox->waitForFinished(left, deadline)) {
        sessionLog(
            QStringLiteral("quit: the last speech was still being recognised and is dropped"));
    }
    drainLiveInbox();
    // Must follow the drain, which can add microphone lines to the queue and bring in the other
    // party's lines they are checked against for echoes.
    releaseHeldSelfLines(true);
    // Released, the stragglers cancel their recognitions.
    live_->finishing.clear();
    assignFinishingSpeech(false);
}

bool AppState::finishingRunOf(const QUuid& sessionID) const {
    return std::any_of(live_->finishing.begin(), live_->finishing.end(),
                       [&](const auto& entry) { return entry.second.sessionID == sessionID; });
}

// The copy is kept only if this session still has speech being recognised; appendToArchivedSession
// adds to it, and it is dropped when the last finishing run ends.
void AppState::keepArchivedForFinishing(const SavedSession& archived) {
    if (finishingRunOf(archived.id)) {
        live_->archivedWhileFinishing = archived;
    }
}

void AppState::appendToArchivedSession(const QString& text, const std::optional<QString>& speaker) {
    const QString corrected = UserTerms::applyCorrections(text, domain_->userTerms());
    std::optional<SavedSession>& archived = live_->archivedWhileFinishing;
    if (!archived) {
        sessionLog(QStringLiteral("stop: dropped, its session is gone: ") + corrected);
        return;
    }
    archived->lines.append(
        {.text = corrected, .date = env_->now(), .speaker = speaker, .originalText = {}});
    sessionLog(QStringLiteral("transcript: ") +
               (speaker ? QStringLiteral("[%1] ").arg(*speaker) : QString()) + corrected);
    // The line is already in the kept copy, so after a failed save it goes out with the next late
    // line that is saved.
    if (!SessionStore::save(*archived)) {
        return;
    }
    // The same session under review shows the line too, and keeps it when
    // an edit there rewrites the file.
    if (viewingHistory() && viewingHistory()->id == archived->id) {
        assignViewingHistory(archived);
        TranscriptLine line{
            .text = corrected, .speaker = speaker, .date = archived->lines.last().date};
        transcript().append(line);
    }
    history_->reload();
}

void AppState::resetRecognizerHealth() {
    live_->health.reset();
    assignRecognizerFailure(std::nullopt);
    live_->healthTimer.start();
}

void AppState::handleRecognition(const TranscriptionPipeline::Recognition& recognition) {
    using Kind = TranscriptionPipeline::Recognition::Kind;
    switch (recognition.kind) {
    case Kind::Started:
        live_->health.started(env_->now());
        break;
    case Kind::Recognized:
        live_->health.recognized();
        break;
    case Kind::Failed:
        live_->health.failed(env_->now(), recognition.error);
        break;
    case Kind::Cancelled:
        break;
    }
    // Judged at once, so a recovery or failure shows without waiting for the next timer tick.
    updateRecognizerFailure();
}

void AppState::updateRecognizerFailure() {
    // Once failing it stays so until a recognition comes back; the detail
    // follows the newest failure.
    const RecognizerHealth& health = live_->health;
    assignRecognizerFailure(health.failing(env_->now()) ? std::optional(health.lastError())
                                                        : std::nullopt);
}

void AppState::handlePeerProgress(const TranscriptionPipeline::Progress& progress) {
    // The mark only moves forward: a report of 10 after one of 12 leaves it at 12. Final texts
    // report here too, so an older position can follow a newer one.
    if (!live_->peerSettled || *live_->peerSettled < progress.settledUntil) {
        live_->peerSettled = progress.settledUntil;
    }
    releaseHeldSelfLines(false);
}

void AppState::releaseHeldSelfLines(bool all) {
    const LiveRuns::Clock::time_point now = LiveRuns::Clock::now();
    while (!live_->held.empty()) {
        const LiveRuns::Held& front = live_->held.front();
        const bool caughtUp = live_->peerSettled && *live_->peerSettled >= front.spoken.last;
        // Only the front is tested, and the first line that must wait stops the loop, which keeps
        // the lines in spoken order. If the other side has settled up to 7 and the front line ends
        // at 9, it waits for progress or its deadline.
        if (!all && !caughtUp && now < front.until) {
            break;
        }
        LiveRuns::Held line = std::move(live_->held.front());
        live_->held.pop_front();
        // Goes straight to takeFinalText, since handleFinalText could put the line back in the
        // queue.
        takeFinalText(line.text, line.uncertainWords, Speaker::self, line.spoken);
    }
    if (live_->held.empty()) {
        live_->heldTimer.stop();
    } else {
        // Rounded up so the timer does not fire before the deadline: 2.3 ms left becomes 3 ms,
        // where 2 ms would find the line not yet due.
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(live_->held.front().until - now);
        live_->heldTimer.start(std::max(wait, 1ms));
    }
}
