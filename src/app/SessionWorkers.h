#pragma once

#include "app/RecognizerFactory.h"

#include <QFuture>
#include <QPromise>

#include <atomic>
#include <memory>
#include <vector>

class ASREngine;
class PCMRingBuffer;
class TermExplainer;
class TranscriptionPipeline;

// The workers a session runs on, and the generations that tell a superseded
// start or report from the current one. The rings live for the process; the
// rest for one session (a stopped session keeps its recogniser for the
// next start). Main thread; the state and its parts change them, everyone
// else reads them through the state.
struct SessionWorkers {
    const std::shared_ptr<PCMRingBuffer> ring;
    const std::shared_ptr<PCMRingBuffer> micRing;
    std::shared_ptr<ASREngine> engine;
    std::shared_ptr<ASREngine> localEngine;
    // One load of the offline model at a time (it takes seconds and hundreds
    // of megabytes): every start that needs it meanwhile, a start stopped
    // since included, waits here for that load. Dropping the engine (a new
    // download, a deletion) bumps the generation, so that a load of the
    // files as they were is not kept.
    std::vector<std::shared_ptr<QPromise<RecognizerFactory::Result>>> offlineLoadWaiters;
    quint64 offlineEngineGeneration = 0;
    std::unique_ptr<TranscriptionPipeline> pipeline;
    std::unique_ptr<TranscriptionPipeline> micPipeline;
    std::shared_ptr<TermExplainer> explainer;

    // A start in progress and the session's generation: stop() bumps it, so
    // a start or a recovery that resumes after it finds itself superseded.
    bool startInProgress = false;
    quint64 sessionGeneration = 0;
    // The newest microphone command: one that finds a newer one issued
    // once its device list is in does nothing.
    quint64 microphoneChoice = 0;
    // The same generation as the capture workers read it.
    const std::shared_ptr<std::atomic<quint64>> workerGeneration =
        std::make_shared<std::atomic<quint64>>(0);

    SessionWorkers();
    ~SessionWorkers();
};
