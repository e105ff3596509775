/*
 * Makes the two rings, alike but for their labels.
 */
#include "app/SessionWorkers.h"

#include "audio/ASREngine.h"
#include "audio/PCMRingBuffer.h"
#include "audio/TranscriptionPipeline.h"
#include "llm/TermExplainer.h"

SessionWorkers::SessionWorkers()
    : ring(std::make_shared<PCMRingBuffer>(16000, 60.0, "system audio")),
      micRing(std::make_shared<PCMRingBuffer>(16000, 60.0, "microphone")) {}

// Defined here because unique_ptr needs TranscriptionPipeline complete to delete it.
SessionWorkers::~SessionWorkers() = default;
