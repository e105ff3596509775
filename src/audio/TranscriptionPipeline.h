#pragma once

#include "audio/ASREngine.h"
#include "audio/CaptureSpan.h"
#include "audio/PCMRingBuffer.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

// Turns the samples gathering in one ring into final and interim text. A
// polling thread wakes every half second (every quarter while speech runs on
// to the end of what it has, so an utterance is cut soon after its pause),
// takes the new samples, asks the engine's detector where speech is, cuts
// every utterance that has ended (SpeechCuts) and recognises each as a final
// text, and keeps the live line fresh with interim recognitions of the
// speech still under way.
//
// Finals are recognised on threads of their own (FinalQueue), as many at
// once as the engine takes, so a slow recogniser never holds up the cutting
// of newer speech; a failed one is retried, one that fails for good is
// reported as unrecognised speech, and either way they leave in the order
// spoken. Interim recognitions run on a thread of their own, and only while
// no final waits, so a final is never held up by one: a cut cancels the
// interim in flight, whose answer would be stale anyway. Interims pace
// themselves to the recogniser: never two at once, spaced by twice the last recognition's time at
// least, none that would keep it busy for more than half a second (a recogniser that takes one
// request at a time would make the next final wait), and within an upload budget of half the audio
// heard, so that finals and interims together upload at most about one and a half times what was
// heard.
//
// Everything the loop uses lives in an object that the polling thread owns,
// so releasing the pipeline never waits for a step: the step finishes on its
// own and may still call back once. The callbacks run on the polling thread
// and must hold what they reach weakly or by shared ownership.
class TranscriptionPipeline {
public:
    using Clock = std::chrono::steady_clock;

    struct FinalText {
        QString text;                   // non-empty and filtered
        QStringList lowConfidenceWords; // of the pieces it was made of
        CaptureSpan spoken;             // when its speech was captured
    };
    // A recognition as the owner may count it: each one is Started, then
    // ends as Recognized (text or none), Failed, or Cancelled (superseded or
    // stopped; never a failure).
    struct Recognition {
        enum class Kind { Started, Recognized, Failed, Cancelled };
        Kind kind = Kind::Started;
        QString error{}; // Failed: the engine's description
    };
    // Everything captured before `settledUntil` has been delivered, or held
    // no speech: no final text about it will come any more.
    struct Progress {
        Clock::time_point settledUntil{};
    };
    // Speech given up without a text: its recognition kept failing, the
    // bound on audio kept for recognition pushed it out, or a finish ran
    // out of time. Delivered in its place among the texts.
    struct Unrecognized {
        enum class Why { Failed, Backlog, OutOfTime };
        Why why = Why::Failed;
        QString error{}; // the engine's last description, when it failed
        CaptureSpan spoken{};
        double seconds = 0; // the segment's length
    };
    // The end of finish(): how much speech was given up meanwhile (each
    // reported through onUnrecognized too).
    struct Finished {
        int droppedSegments = 0;
        double droppedSeconds = 0;
    };

    struct Callbacks {
        std::function<void(const FinalText&)> onText;
        // Provisional text for the live line; the empty string clears it.
        std::function<void(const QString&)> onInterim;
        std::function<void(const Recognition&)> onRecognition{};
        std::function<void(const Progress&)> onProgress{};
        std::function<void(const Finished&)> onFinished{};
        std::function<void(const Unrecognized&)> onUnrecognized{};
    };

    // How the loop waits between steps, tells the time and runs interim
    // recognitions. The defaults wait on the loop's own clock (a stop, a
    // finish or an interim's answer wakes them), read the steady clock and
    // run interims on a thread of their own; tests drive the loop one step
    // at a time, or run interims inline.
    struct Pacing {
        std::function<void(std::stop_token)> pause;
        std::function<Clock::time_point()> now;
        std::function<void(std::function<void()>)> runInterim;
        // Tests: finals are recognised inside the step that cut them (and
        // retried at the first step after their pause), not on threads of
        // their own.
        bool finalsInline = false;
        // The pause before each retry of a failed final; 1, 2 and 4 s
        // when empty. After a time-out it is as long as the request had at
        // least.
        std::vector<Clock::duration> retryDelays{};
    };

    static constexpr int sampleRate = 16000;
    static constexpr double interimMinSeconds = 1.2;

    TranscriptionPipeline(std::shared_ptr<PCMRingBuffer> ring, std::shared_ptr<ASREngine> engine,
                          Callbacks callbacks);
    TranscriptionPipeline(std::shared_ptr<PCMRingBuffer> ring, std::shared_ptr<ASREngine> engine,
                          Callbacks callbacks, Pacing pacing);
    // Stops the loop without waiting for it (see stop()). Safe on any
    // thread, the loop's own included (a callback may release the pipeline).
    ~TranscriptionPipeline();

    TranscriptionPipeline(const TranscriptionPipeline&) = delete;
    TranscriptionPipeline& operator=(const TranscriptionPipeline&) = delete;

    // Transcribes only audio that arrives from now on. A second call does
    // nothing: a new session makes new pipelines.
    void start();

    // Asks the loop to end without waiting for it: recognitions in flight
    // are cancelled and nothing more is delivered, but a callback already
    // under way may still fire once. A pipeline stopped before its start
    // never runs.
    void stop();

    // Stops listening and finishes what was said: every sample in the ring
    // now is cut, the speech still under way included, and recognised; the
    // texts come through onText in order, then onFinished. What is not
    // recognised within `limit` is given up (its recognition cancelled),
    // reported through onUnrecognized and counted in onFinished. A second
    // call can only bring the time limit forward. Releasing or stopping the
    // pipeline meanwhile gives up the rest without a word. Does nothing
    // before start().
    void finish(std::chrono::milliseconds limit);

    const QStringList hallucinationBlacklist;

private:
    class Loop;

    std::shared_ptr<Loop> loop_; // shared with the polling thread once started
    bool started_ = false;
};
