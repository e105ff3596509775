/*
 * Checks how PCM buffers of different layouts, sample formats and rates become mono float samples
 * at 16 kHz. The static calls are tested first: they pick or average channels and scale integers
 * without a converter object. The later tests go through convert, which passes audio near the
 * target rate straight through and resamples the rest. A converter carries filter state from one
 * call to the next, so those tests feed it consecutive blocks and judge the joined output.
 */
#include "audio/PCMFormatConverter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

using Format = PCMBufferView::SampleFormat;

// A negative amp gives the exact sample-by-sample negation of the positive tone, which the
// opposite-phase case relies on.
std::vector<float> sine(std::size_t n, double freq, double rate, float amp, double phase = 0) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = amp * float(std::sin(2 * std::numbers::pi * freq * double(i) / rate + phase));
    }
    return v;
}

// A non-interleaved float buffer over the given channels.
struct Planar {
    // Owns the samples. A view carries raw pointers into these vectors, so the Planar must outlive
    // it and the channels must not be resized while it is in use.
    std::vector<std::vector<float>> channels;
    std::vector<const void*> pointers;
    PCMBufferView view(double rate = 16000) {
        // Refilled on each call, because a test may replace a channel between two views and its
        // old address would then be stale.
        pointers.clear();
        for (auto& c : channels) {
            pointers.push_back(c.data());
        }
        // The first channel sets the frame count, so there must be at least one channel and none
        // may be shorter than the first.
        return {.format = Format::Float32,
                .sampleRate = rate,
                .channelCount = int(channels.size()),
                .interleaved = false,
                .frameLength = std::int64_t(channels.front().size()),
                .data = pointers};
    }
};

} // namespace

TEST(PCMFormatConverter, StereoDownMix) {
    const auto loud = sine(480, 440, 16000, 0.5f);
    // Not zero, yet expected to count as silence; the next test expects a constant 0.001 to count
    // as audible.
    const auto quiet = std::vector<float>(480, 0.00005f);
    const auto inverted = sine(480, 440, 16000, -0.5f);
    // A phase of pi flips the sign, so averaging this with the 0.5 tone would leave only (0.5 -
    // 0.3) / 2 = 0.1 of amplitude. The louder channel is expected instead.
    const auto softer = sine(480, 440, 16000, 0.3f, std::numbers::pi);

    struct Case {
        const char* name;
        std::vector<float> left, right;
        std::vector<float> expected;
    };
    std::vector<float> average(480);
    // A different frequency, so the two channels neither cancel nor match and a plain average is
    // the right mix.
    const auto other = sine(480, 300, 16000, 0.4f);
    for (std::size_t i = 0; i < 480; ++i) {
        average[i] = (loud[i] + other[i]) * 0.5f;
    }
    const std::vector<float> silentAverage(480, 0.00005f);
    const std::vector<Case> cases = {
        {"left silent", quiet, loud, loud},
        {"right silent", loud, quiet, loud},
        {"opposite phase, tie goes to channel 0", loud, inverted, loud},
        {"opposite phase, louder channel 1", softer, loud, loud},
        {"both silent average", quiet, quiet, silentAverage},
        {"two signals average", loud, other, average},
    };
    for (const auto& c : cases) {
        Planar p{{c.left, c.right}, {}};
        const auto mono = PCMFormatConverter::monoSamples(p.view());
        // The fatal checks here and on the size stop the test before an empty result is
        // dereferenced or indexed out of range.
        ASSERT_TRUE(mono) << c.name;
        ASSERT_EQ(mono->size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < mono->size(); ++i) {
            ASSERT_FLOAT_EQ((*mono)[i], c.expected[i]) << c.name << " at " << i;
        }
    }
}

TEST(PCMFormatConverter, ManyChannelsPickTheFirstAudibleOrTheLoudest) {
    // With channel 0 silent, the 0.6 tone in channel 4 must win over the earlier but weaker one in
    // channel 2.
    std::vector<std::vector<float>> channels(6, std::vector<float>(100, 0.0f));
    channels[2] = sine(100, 440, 16000, 0.2f);
    channels[4] = sine(100, 440, 16000, 0.6f);
    Planar p{channels, {}};
    EXPECT_EQ(*PCMFormatConverter::monoSamples(p.view()), channels[4]);

    // Channel 0 is now barely audible, and that is enough for it to be chosen over the far louder
    // channel 4.
    p.channels[0] = std::vector<float>(100, 0.001f);
    EXPECT_EQ(*PCMFormatConverter::monoSamples(p.view()), p.channels[0]);
}

TEST(PCMFormatConverter, InterleavedIntegersAreScaled) {
    // Three frames of two channels: channel 0 is 16384, 0, -16384 and channel 1 is -32768, 0,
    // 32767. Dividing by 32768 is exact in a float, so the results can be compared with plain
    // equality.
    const std::array<std::int16_t, 6> s16 = {16384, -32768, 0, 0, -16384, 32767};
    const void* ptr16[] = {s16.data()};
    PCMBufferView v16{.format = Format::Int16,
                      .sampleRate = 16000,
                      .channelCount = 2,
                      .interleaved = true,
                      .frameLength = 3,
                      .data = ptr16};
    EXPECT_EQ(*PCMFormatConverter::channelSamples(0, v16), (std::vector<float>{0.5f, 0, -0.5f}));
    EXPECT_EQ(*PCMFormatConverter::channelSamples(1, v16),
              (std::vector<float>{-1.0f, 0, 32767.0f / 32768.0f}));

    // Full scale is 2^31 here, so 2^30 becomes 0.5.
    const std::array<std::int32_t, 2> s32 = {1 << 30, -(1 << 30)};
    const void* ptr32[] = {s32.data()};
    PCMBufferView v32{.format = Format::Int32,
                      .sampleRate = 16000,
                      .channelCount = 1,
                      .interleaved = true,
                      .frameLength = 2,
                      .data = ptr32};
    PCMFormatConverter converter;
    EXPECT_EQ(*converter.convert(v32), (std::vector<float>{0.5f, -0.5f}))
        << "pass-through at the target rate";
}

TEST(PCMFormatConverter, UnusableBuffersGiveNothing) {
    const std::array<double, 4> f64 = {0.1, 0.2, 0.3, 0.4};
    const void* p64[] = {f64.data()};
    const std::array<float, 4> f32 = {0.1f, 0.2f, 0.3f, 0.4f};
    const void* p32[] = {f32.data()};
    const void* none[] = {nullptr};
    PCMFormatConverter converter;
    // Each view has one thing wrong and is otherwise usable, so a failure points at one check. The
    // printed index follows this order: 64-bit floats, no frames, zero rate, no channels, null
    // data pointer.
    const std::vector<PCMBufferView> bad = {
        {.format = Format::Float64,
         .sampleRate = 16000,
         .channelCount = 1,
         .frameLength = 4,
         .data = p64},
        {.format = Format::Float32,
         .sampleRate = 16000,
         .channelCount = 1,
         .frameLength = 0,
         .data = p32},
        {.format = Format::Float32,
         .sampleRate = 0,
         .channelCount = 1,
         .frameLength = 4,
         .data = p32},
        {.format = Format::Float32,
         .sampleRate = 16000,
         .channelCount = 0,
         .frameLength = 4,
         .data = p32},
        {.format = Format::Float32,
         .sampleRate = 16000,
         .channelCount = 1,
         .frameLength = 4,
         .data = none},
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(converter.convert(bad[i])) << "case " << i;
    }
}

TEST(PCMFormatConverter, NearTargetRatePassesThroughAndOtherRatesResample) {
    PCMFormatConverter converter;
    Planar near{{sine(480, 440, 16000.3, 0.5f)}, {}};
    // Exact equality shows that no filter touched the samples, although the rate is 0.3 Hz off.
    EXPECT_EQ(*converter.convert(near.view(16000.3)), near.channels[0]);

    // 48 kHz -> 16 kHz: a third of the frames, less only the filter's delay
    // (the resampler hands out output in bursts, never more than the capacity
    // per call), and the filter state carries over so a steady tone stays a
    // steady tone.
    Planar loud{{sine(4800 * 20, 440, 48000, 0.5f)}, {}};
    std::vector<float> out;
    for (int block = 0; block < 20; ++block) {
        std::vector<float> slice(loud.channels[0].begin() + block * 4800,
                                 loud.channels[0].begin() + (block + 1) * 4800);
        Planar p{{slice}, {}};
        auto converted = converter.convert(p.view(48000));
        ASSERT_TRUE(converted);
        // A block of 4800 frames is worth 1600 at 16 kHz; one call may give up to 64 more when
        // earlier output was held back.
        EXPECT_LE(converted->size(), 1664u);
        out.insert(out.end(), converted->begin(), converted->end());
    }
    EXPECT_LE(out.size(), 32000u);
    // The allowance of 800 samples is 50 ms at 16 kHz.
    EXPECT_GE(out.size(), 32000u - 800u);
    // The steady part of the output is a 440 Hz tone of the same amplitude:
    // its RMS is 0.5 / sqrt(2), and no block edge adds a click.
    double sum = 0;
    float maxStep = 0;
    // Skips the first 125 ms, where the filter is still settling, and keeps out[i - 1] in range.
    for (std::size_t i = 2000; i < out.size(); ++i) {
        sum += double(out[i]) * out[i];
        maxStep = std::max(maxStep, std::fabs(out[i] - out[i - 1]));
    }
    EXPECT_NEAR(std::sqrt(sum / double(out.size() - 2000)), 0.5 / std::sqrt(2.0), 0.01);
    // The steepest step of this tone is 0.5 * 2 * pi * 440 / 16000, about 0.086. With a tenth to
    // spare the limit is about 0.095, which a jump at a block edge would exceed.
    EXPECT_LT(maxStep, 0.5f * 2 * float(std::numbers::pi) * 440 / 16000 * 1.1f);
}

// System capture keeps one converter across the outputs it follows, and each
// output has its own rate: every change of rate must resample with the new
// ratio, not the one the resampler was built for.
TEST(PCMFormatConverter, AChangeOfSourceRateRebuildsTheResampler) {
    PCMFormatConverter converter;
    // A second of a 440 Hz tone in tenth-of-a-second buffers at `rate`;
    // returns how many 16 kHz samples came out.
    const auto second = [&](double rate) {
        const auto frames = std::size_t(rate / 10);
        std::size_t produced = 0;
        for (int block = 0; block < 10; ++block) {
            // Every block starts at phase zero, yet the tone is continuous: a tenth of a second
            // holds exactly 44 cycles of 440 Hz.
            Planar p{{sine(frames, 440, rate, 0.5f)}, {}};
            // An empty result adds nothing, so a failed conversion shows up in the lower bound
            // below.
            if (auto converted = converter.convert(p.view(rate))) {
                produced += converted->size();
            }
        }
        return produced;
    };
    // A stale ratio would miss the bounds at each change: 24000 frames at 3:1 give 8000, 44100 at
    // 1.5:1 give 29400, and 48000 at the 44.1 kHz ratio give about 17415.
    for (double rate : {48000.0, 24000.0, 44100.0, 48000.0}) {
        // A second in is a second out, less the new filter's delay.
        const std::size_t produced = second(rate);
        EXPECT_LE(produced, 16000u) << rate << " Hz";
        EXPECT_GE(produced, 16000u - 800u) << rate << " Hz";
    }
}
