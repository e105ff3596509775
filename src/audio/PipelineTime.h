#pragma once

#include "audio/TranscriptionPipeline.h"

#include <chrono>
#include <cstdint>

// Seconds and sample positions in the pipeline's buffers.
namespace PipelineTime {

// Seconds to a sample position, truncated.
inline std::int64_t position(double seconds) {
    return static_cast<std::int64_t>(seconds * TranscriptionPipeline::sampleRate);
}

inline double seconds(std::int64_t samples) {
    return double(samples) / TranscriptionPipeline::sampleRate;
}

inline double secondsBetween(TranscriptionPipeline::Clock::time_point from,
                             TranscriptionPipeline::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace PipelineTime
