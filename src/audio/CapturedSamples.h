#pragma once

#include "audio/PCMFormatConverter.h"
#include "audio/PCMRingBuffer.h"
#include "platform/PulseAudioContext.h"

#include <cstddef>

// The whole of a capture's work on the sound server's thread: convert one
// fragment of interleaved floats to mono 16 kHz and copy it into the ring.
// Nothing else happens there, so neither capture ever holds up the other.
inline void writeCapturedSamples(PCMFormatConverter& converter, PCMRingBuffer& ring,
                                 const float* samples, std::size_t frames,
                                 PulseAudio::SampleSpec spec) {
    const void* const planes[] = {samples};
    const PCMBufferView view{
        .format = PCMBufferView::SampleFormat::Float32,
        .sampleRate = double(spec.rate),
        .channelCount = spec.channels,
        .interleaved = true,
        .frameLength = std::int64_t(frames),
        .data = planes,
    };
    if (auto converted = converter.convert(view); converted && !converted->empty()) {
        ring.write(*converted);
    }
}
