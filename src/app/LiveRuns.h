#pragma once

#include "app/LiveInbox.h"
#include "app/RecognizerHealth.h"
#include "audio/TranscriptionPipeline.h"
#include "data/SavedSession.h"

#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// What the application state keeps about its pipelines besides the two
// running ones. Main thread; private to the state's implementation.
struct LiveRuns {
    using Clock = CaptureSpan::Clock;

    const std::shared_ptr<LiveInbox> inbox = std::make_shared<LiveInbox>();
    // Each start's pipelines make one run; the running ones are `current`.
    quint64 lastRun = 0;
    quint64 current = 0;

    // Stopped pipelines still recognising what was said before the stop,
    // by run, with the session their lines belong to.
    struct Finishing {
        QUuid sessionID;
        int pipelinesLeft = 0;
        std::vector<std::unique_ptr<TranscriptionPipeline>> pipelines;
    };
    std::map<quint64, Finishing> finishing;
    // A session archived while its last speech was still being recognised:
    // the late lines go into its history file.
    std::optional<SavedSession> archivedWhileFinishing;

    RecognizerHealth health;
    QTimer healthTimer; // re-checks the 10 s rule between reports

    // The other party's side has delivered what was captured before this.
    std::optional<Clock::time_point> peerSettled;
    // Microphone lines waiting for the other side to catch up, oldest first.
    struct Held {
        QString text;
        QStringList uncertainWords;
        CaptureSpan spoken;
        Clock::time_point until;
    };
    std::deque<Held> held;
    QTimer heldTimer;
};
