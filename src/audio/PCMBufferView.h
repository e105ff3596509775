#pragma once

#include <cstdint>
#include <span>

// One buffer of PCM audio as a capture receives it, in whatever layout the
// sound server chose. It borrows the memory; nothing here owns samples.
struct PCMBufferView {
    enum class SampleFormat { Float32, Float64, Int16, Int32, Other };

    SampleFormat format = SampleFormat::Float32;
    double sampleRate = 0;
    int channelCount = 0;
    bool interleaved = true;
    std::int64_t frameLength = 0;
    // Interleaved: one pointer to all frames. Non-interleaved: one pointer per
    // channel. A null pointer stands for data that is missing.
    std::span<const void* const> data;
};
