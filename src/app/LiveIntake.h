#pragma once

#include "app/AudioSource.h"
#include "app/LiveInbox.h"
#include "app/LiveLines.h"
#include "app/RecognizerHealth.h"
#include "app/StateField.h"
#include "app/TranscriptTypes.h"
#include "audio/TranscriptionPipeline.h"
#include "data/SavedSession.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class PCMRingBuffer;
struct SessionWorkers;

// What the session's pipelines deliver, taken in on the main thread: their
// final lines (after the echo wait and the echo check), the text being
// recognised now, the recogniser's health, and the pipelines of a stopped
// session that still recognise its last speech. Owned by the application
// state; main thread only.
//
// A new line goes into the lines on screen, then either to its live
// correction or, final as it is, on to the term explainer.
class LiveIntake final : public QObject {
    Q_OBJECT
    // The text being recognised now, as the panel shows it (in the combined
    // mode both sides, each marked).
    QM_PROPERTY(QString, interimText, InterimText)
    // A stopped session's last speech is still being recognised.
    QM_PROPERTY(bool, finishingSpeech, FinishingSpeech)
    // The recogniser keeps failing: its last error's description; absent
    // once a recognition succeeds again.
    QM_OPTIONAL_PROPERTY(QString, recognizerFailure, RecognizerFailure)
    // Pieces of speech given up since the session started (or since the
    // user last closed the news of it), each marked in the transcript, and
    // why the last one was.
    QM_PROPERTY(int, lostSpeech, LostSpeech)
    QM_PROPERTY(QString, lostSpeechReason, LostSpeechReason)
    QM_FIELD(QString, peerInterim, PeerInterim)
    QM_FIELD(QString, selfInterim, SelfInterim)

public:
    using Clock = CaptureSpan::Clock;

    // What the intake needs of the rest of the program.
    struct Hooks {
        // What the session records, and the wall clock its lines are dated by.
        std::function<AudioSource()> source;
        std::function<QDateTime()> now;
        // The live session's id, and that of the saved session under review.
        std::function<QUuid()> sessionID;
        std::function<std::optional<QUuid>()> reviewedSessionID;
        // The user's term list, as its lines stand.
        std::function<QStringList()> userTerms;
        // A new line waits for its live correction; or it is final already.
        std::function<void(const QUuid& lineID, const QString& text)> correct;
        // New lines may wait for their live correction at all: not those a
        // stopped session still recognises.
        std::function<bool()> correcting;
        std::function<void(const QString& text)> settled;
        // A late line went into the session under review, whose record on
        // screen is now the one given.
        std::function<void(const SavedSession&)> reviewedSessionSaved;
        // A history file was written anew.
        std::function<void()> historyChanged;
        // No session runs or starts.
        std::function<bool()> idle;
    };

    LiveIntake(SessionWorkers& workers, LiveLines lines, Hooks hooks, QObject* parent = nullptr);
    ~LiveIntake() override;

    // `spoken`: when the text's speech was captured (the pipelines say); a
    // microphone line is compared with the other party's lines by it. In
    // the combined mode a microphone line waits (4 s at most) until the
    // other side has delivered everything captured before it ended, so an
    // echo is caught whichever side is recognised first.
    void handleFinalText(const QString& text, const QStringList& uncertainWords,
                         Speaker::Kind speaker,
                         const std::optional<CaptureSpan>& spoken = std::nullopt);
    // Speech a pipeline gave up: a line in its place says when it was and
    // why it could not be recognised (a microphone piece keeps its turn
    // behind the lines waiting for the other side).
    void handleLostSpeech(Speaker::Kind speaker, const TranscriptionPipeline::Unrecognized& speech);
    // A present value replaces that side's interim text; both absent only
    // recompose the live line.
    void updateInterimDisplay(const std::optional<QString>& peerText = std::nullopt,
                              const std::optional<QString>& selfText = std::nullopt);
    void clearInterim();
    // What the pipelines report besides text: each recognition (so a
    // failing recogniser shows), and how far the other party's side has
    // delivered (for the echo wait).
    void handleRecognition(const TranscriptionPipeline::Recognition& recognition);
    void handlePeerProgress(const TranscriptionPipeline::Progress& progress);

    // A start's pipelines, for the source chosen, as a new run; none without
    // an engine.
    void makePipelines();
    // A stop: the running pipelines go on recognising what was said before
    // it, for 10 s at most.
    void finishPipelines();
    // The quit: that last speech may take until the deadline; what is not
    // recognised by then is marked as such, then the pipelines are let go.
    void waitForFinishingSpeech(std::chrono::steady_clock::time_point deadline);
    // The user has seen how much speech was lost.
    void dismissLostSpeech();
    // The session is archived: microphone lines still waiting for the other
    // side go into it first, and the last speech still being recognised
    // follows it into its history file.
    void releaseHeldLines();
    void keepArchivedForFinishing(const SavedSession& archived);

private:
    std::unique_ptr<TranscriptionPipeline> makePipeline(const std::shared_ptr<PCMRingBuffer>& ring,
                                                        Speaker::Kind speaker, bool peerSide);
    void drainInbox();
    void pipelineFinished(quint64 run, const TranscriptionPipeline::Finished& result);
    bool finishingRunOf(const QUuid& sessionID) const;
    // A line for the session archived while its last speech was recognised.
    void appendToArchivedSession(const SavedSession::Line& line, const QString& logged);
    // The line standing for speech that could not be recognised.
    TranscriptLine lostSpeechLine(Speaker::Kind speaker,
                                  const TranscriptionPipeline::Unrecognized& speech);
    void takeLostSpeech(Speaker::Kind speaker, const TranscriptionPipeline::Unrecognized& speech);
    void noteLostSpeech(const TranscriptionPipeline::Unrecognized& speech);
    void clearInterimOf(Speaker::Kind speaker);
    void resetRecognizerHealth();
    void updateRecognizerFailure();
    void releaseHeldSelfLines(bool all);
    void takeFinalText(const QString& text, const QStringList& uncertainWords,
                       Speaker::Kind speaker, const std::optional<CaptureSpan>& spoken);

    SessionWorkers& workers_;
    const LiveLines lines_;
    const Hooks hooks_;

    const std::shared_ptr<LiveInbox> inbox_ = std::make_shared<LiveInbox>();
    // Each start's pipelines make one run; the running ones are `current_`.
    quint64 lastRun_ = 0;
    quint64 current_ = 0;

    // Stopped pipelines still recognising what was said before the stop,
    // by run, with the session their lines belong to.
    struct Finishing {
        QUuid sessionID;
        int pipelinesLeft = 0;
        std::vector<std::unique_ptr<TranscriptionPipeline>> pipelines;
        // When the stop's time runs out; a quit may bring it forward, and
        // then what is dropped was dropped within the quit's budget.
        Clock::time_point deadline{};
        std::optional<std::chrono::milliseconds> quitBudget{};
    };
    std::map<quint64, Finishing> finishing_;
    // A session archived while its last speech was still being recognised:
    // the late lines go into its history file.
    std::optional<SavedSession> archivedWhileFinishing_;
    // The program is ending: speech that runs out of time is lost to the quit.
    bool quitting_ = false;

    RecognizerHealth health_;
    QTimer healthTimer_; // re-checks the 10 s rule between reports

    // The other party's side has delivered what was captured before this.
    std::optional<Clock::time_point> peerSettled_;
    // Microphone lines waiting for the other side to catch up, oldest first.
    struct Held {
        QString text;
        QStringList uncertainWords;
        CaptureSpan spoken;
        Clock::time_point until;
        // Speech given up in its place; it waits only to keep its turn.
        std::optional<TranscriptionPipeline::Unrecognized> lost{};
    };
    std::deque<Held> held_;
    QTimer heldTimer_;
};
