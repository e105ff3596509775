#include "audio/TranscriptionPipeline.h"

#include "audio/PipelineLoop.h"
#include "audio/TranscriptFilter.h"

#include <thread>

TranscriptionPipeline::TranscriptionPipeline(std::shared_ptr<PCMRingBuffer> ring,
                                             std::shared_ptr<ASREngine> engine, Callbacks callbacks)
    : TranscriptionPipeline(std::move(ring), std::move(engine), std::move(callbacks), Pacing{}) {}

TranscriptionPipeline::TranscriptionPipeline(std::shared_ptr<PCMRingBuffer> ring,
                                             std::shared_ptr<ASREngine> engine, Callbacks callbacks,
                                             Pacing pacing)
    : hallucinationBlacklist(TranscriptFilter::defaultHallucinationBlacklist()),
      loop_(std::make_shared<Loop>(std::move(ring), std::move(engine), std::move(callbacks),
                                   std::move(pacing), hallucinationBlacklist)) {}

TranscriptionPipeline::~TranscriptionPipeline() {
    // No join: the thread may be deep in a recognition, or may be the one
    // running this destructor from inside a callback.
    stop();
}

void TranscriptionPipeline::start() {
    if (started_) {
        return;
    }
    started_ = true;
    loop_->begin();
    std::thread([loop = loop_] { loop->run(); }).detach();
}

void TranscriptionPipeline::stop() {
    loop_->stop();
}

void TranscriptionPipeline::finish(std::chrono::milliseconds limit) {
    if (started_) {
        loop_->finish(limit);
    }
}
