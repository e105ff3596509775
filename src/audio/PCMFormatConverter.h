#pragma once

#include "audio/PCMBufferView.h"

#include <memory>
#include <optional>
#include <vector>

struct soxr;

// Turns captured buffers of any layout into mono 32-bit float samples at the
// target rate. Owned by one capture and used only on its audio thread; the
// resampler keeps its filter state from one buffer to the next and is rebuilt
// only when the source rate changes.
class PCMFormatConverter {
public:
    explicit PCMFormatConverter(double targetSampleRate = 16000.0);
    ~PCMFormatConverter();

    PCMFormatConverter(const PCMFormatConverter&) = delete;
    PCMFormatConverter& operator=(const PCMFormatConverter&) = delete;

    // Mono float samples at the target rate, or none when the buffer cannot be
    // used (empty, no rate, no channels, an unsupported sample type) or the
    // resampler gave no frames.
    std::optional<std::vector<float>> convert(const PCMBufferView& buffer);

    // The down-mix: one channel, or an average of two, chosen so that a
    // silent or phase-cancelling channel does not erase the signal.
    static std::optional<std::vector<float>> monoSamples(const PCMBufferView& buffer);

    // One channel as floats in [-1, 1], or none for an unsupported format.
    static std::optional<std::vector<float>> channelSamples(int channel,
                                                            const PCMBufferView& buffer);

    double targetSampleRate() const { return targetRate_; }

private:
    struct SoxrDeleter {
        void operator()(soxr* s) const;
    };

    double targetRate_;
    std::unique_ptr<soxr, SoxrDeleter> converter_;
    double converterInputRate_ = 0;
};
