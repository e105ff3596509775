#pragma once

#include "audio/TranscriptionPipeline.h"
#include "data/Speaker.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

// Final texts, given-up speech, progress and finish notices of the
// session's pipelines on their way to the main thread. A pipeline's thread pushes here and then
// posts a drain, so the events keep their order against the pipeline's other posts; the quit, which
// cannot run the event loop, waits here for the pipelines that are finishing their last speech and
// drains the events itself. Private to the state's implementation.
class LiveInbox {
public:
    struct Final {
        quint64 run = 0; // the pipelines made by one start
        Speaker::Kind speaker = Speaker::Kind::None;
        TranscriptionPipeline::FinalText text;
    };
    struct Finished {
        quint64 run = 0;
        TranscriptionPipeline::Finished result;
    };
    // Speech given up in a text's place.
    struct Lost {
        quint64 run = 0;
        Speaker::Kind speaker = Speaker::Kind::None;
        TranscriptionPipeline::Unrecognized speech;
    };
    // How far the other party's side has delivered, behind its texts.
    struct Progress {
        TranscriptionPipeline::Progress progress;
    };
    using Event = std::variant<Final, Finished, Lost, Progress>;

    // Any thread.
    void push(Event event);
    // Main thread: everything pushed so far, oldest first.
    std::deque<Event> take();
    // Waits until `count` finish notices wait to be taken, or the deadline.
    bool waitForFinished(int count, std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Event> events_;
    int finishedWaiting_ = 0;
};
