#include "audio/PCMFormatConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

float peakOf(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) {
        peak = std::max(peak, std::fabs(s));
    }
    return peak;
}

template <typename T>
std::vector<float> extract(const PCMBufferView& buffer, int channel, float scale) {
    const auto frames = static_cast<std::size_t>(buffer.frameLength);
    std::vector<float> out(frames);
    if (buffer.interleaved) {
        const auto* data = static_cast<const T*>(buffer.data[0]);
        const auto stride = static_cast<std::size_t>(buffer.channelCount);
        for (std::size_t i = 0; i < frames; ++i) {
            out[i] =
                static_cast<float>(data[i * stride + static_cast<std::size_t>(channel)]) * scale;
        }
    } else {
        const auto* data = static_cast<const T*>(buffer.data[static_cast<std::size_t>(channel)]);
        for (std::size_t i = 0; i < frames; ++i) {
            out[i] = static_cast<float>(data[i]) * scale;
        }
    }
    return out;
}

} // namespace

void PCMFormatConverter::SoxrDeleter::operator()(soxr* s) const {
    soxr_delete(s);
}

PCMFormatConverter::PCMFormatConverter(double targetSampleRate) : targetRate_(targetSampleRate) {}

PCMFormatConverter::~PCMFormatConverter() = default;

std::optional<std::vector<float>> PCMFormatConverter::channelSamples(int channel,
                                                                     const PCMBufferView& buffer) {
    if (channel < 0 || channel >= buffer.channelCount || buffer.frameLength <= 0) {
        return std::nullopt;
    }
    const std::size_t pointerIndex = buffer.interleaved ? 0 : static_cast<std::size_t>(channel);
    if (pointerIndex >= buffer.data.size() || buffer.data[pointerIndex] == nullptr) {
        return std::nullopt;
    }
    switch (buffer.format) {
    case PCMBufferView::SampleFormat::Float32:
        return extract<float>(buffer, channel, 1.0f);
    case PCMBufferView::SampleFormat::Int16:
        return extract<std::int16_t>(buffer, channel, 1.0f / 32768.0f);
    case PCMBufferView::SampleFormat::Int32:
        return extract<std::int32_t>(buffer, channel, 1.0f / 2147483648.0f);
    case PCMBufferView::SampleFormat::Float64:
    case PCMBufferView::SampleFormat::Other:
        break;
    }
    return std::nullopt;
}

std::optional<std::vector<float>> PCMFormatConverter::monoSamples(const PCMBufferView& buffer) {
    if (buffer.frameLength <= 0 || buffer.channelCount <= 0) {
        return std::nullopt;
    }
    auto first = channelSamples(0, buffer);
    if (!first) {
        return std::nullopt;
    }
    if (buffer.channelCount == 1) {
        return first;
    }

    constexpr float silent = 0.0001f;
    if (buffer.channelCount == 2) {
        if (auto second = channelSamples(1, buffer)) {
            const float c = peakOf(*first);
            const float d = peakOf(*second);
            if (c < silent && d >= silent) {
                return second;
            }
            if (d < silent && c >= silent) {
                return first;
            }
            std::vector<float> average(first->size());
            for (std::size_t i = 0; i < average.size(); ++i) {
                average[i] = ((*first)[i] + (*second)[i]) * 0.5f;
            }
            const float e = peakOf(average);
            const float loudest = std::max(c, d);
            // Opposite-phase channels would average to near silence.
            if (loudest >= silent && e < 0.25f * loudest) {
                return d > c ? std::move(second) : std::move(first);
            }
            return average;
        }
    }

    // Many channels: the first one that carries anything, else the loudest.
    const float firstPeak = peakOf(*first);
    if (firstPeak >= 0.00001f) {
        return first;
    }
    float bestPeak = firstPeak;
    std::vector<float> best = std::move(*first);
    for (int ch = 1; ch < buffer.channelCount; ++ch) {
        auto samples = channelSamples(ch, buffer);
        if (!samples) {
            continue;
        }
        const float peak = peakOf(*samples);
        if (peak > bestPeak) {
            bestPeak = peak;
            best = std::move(*samples);
        }
    }
    return best;
}

std::optional<std::vector<float>> PCMFormatConverter::convert(const PCMBufferView& buffer) {
    if (buffer.frameLength <= 0 || buffer.sampleRate <= 0 || buffer.channelCount <= 0) {
        return std::nullopt;
    }
    auto mono = monoSamples(buffer);
    if (!mono) {
        return std::nullopt;
    }
    const double sourceRate = buffer.sampleRate;
    if (std::fabs(sourceRate - targetRate_) < 0.5) {
        return mono;
    }

    if (!converter_ || converterInputRate_ != sourceRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_t created = soxr_create(sourceRate, targetRate_, 1, &error, &io, &quality, &runtime);
        if (error != nullptr || created == nullptr) {
            soxr_delete(created);
            converter_.reset();
            converterInputRate_ = 0;
            return std::nullopt;
        }
        converter_.reset(created);
        converterInputRate_ = sourceRate;
    }

    const auto capacity = static_cast<std::size_t>(static_cast<std::uint32_t>(
                              targetRate_ / sourceRate * static_cast<double>(mono->size()))) +
                          64;
    std::vector<float> out(capacity);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // Never flushed: the resampler keeps its state for the next buffer.
    const soxr_error_t error = soxr_process(converter_.get(), mono->data(), mono->size(), &consumed,
                                            out.data(), out.size(), &produced);
    if (error != nullptr || produced == 0) {
        return std::nullopt;
    }
    out.resize(produced);
    return out;
}
