#include "audio/PCMRingBuffer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace {

std::vector<float> ramp(std::int64_t from, std::int64_t count) {
    std::vector<float> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), static_cast<float>(from));
    return v;
}

} // namespace

TEST(PCMRingBuffer, CapacityIsRateTimesSecondsTruncated) {
    EXPECT_EQ(PCMRingBuffer(16000, 60.0).capacity(), 960000);
    EXPECT_EQ(PCMRingBuffer(10, 1.29).capacity(), 12);
    EXPECT_EQ(PCMRingBuffer(10, 0.1).capacity(), 1);
}

// A ring with no room would divide by zero on its first write; a product that
// is no number or beyond any memory is no size either.
TEST(PCMRingBuffer, ARingWithoutRoomForOneSampleIsRefused) {
    const std::pair<int, double> empty[] = {{0, 60.0},      {16000, 0.0},  {10, 0.09},
                                            {-16000, 60.0}, {16000, -1.0}, {16000, std::nan("")},
                                            {16000, 1e300}};
    for (const auto& [rate, seconds] : empty) {
        EXPECT_THROW(PCMRingBuffer(rate, seconds), std::invalid_argument)
            << rate << " Hz, " << seconds << " s";
    }
}

TEST(PCMRingBuffer, ReadsOfNothingOrNegativeAreEmpty) {
    PCMRingBuffer ring(10, 1.0);
    EXPECT_TRUE(ring.latestSamples(5).empty());
    ring.write(ramp(0, 4));
    EXPECT_TRUE(ring.latestSamples(0).empty());
    EXPECT_TRUE(ring.latestSamples(-3).empty());
    ring.write({});
    EXPECT_EQ(ring.totalWritten(), 4);
}

TEST(PCMRingBuffer, ReadsAtMostWhatWasWrittenThenAtMostCapacityAcrossTheWrap) {
    PCMRingBuffer ring(10, 1.0);
    ring.write(ramp(0, 4));
    EXPECT_EQ(ring.latestSamples(100), ramp(0, 4));
    EXPECT_EQ(ring.latestSamples(2), ramp(2, 2));

    ring.write(ramp(4, 9)); // 13 written: the ring holds 3..12, oldest at index 3
    EXPECT_EQ(ring.latestSamples(100), ramp(3, 10));
    EXPECT_EQ(ring.latestSamples(5), ramp(8, 5));
}

TEST(PCMRingBuffer, AWriteLongerThanTheCapacityKeepsItsTail) {
    PCMRingBuffer ring(16000, 60.0);
    ring.write(ramp(0, 1000000));
    EXPECT_EQ(ring.totalWritten(), 1000000);
    const auto all = ring.latestSamples(2000000);
    EXPECT_EQ(all, ramp(40000, 960000));
    // The next write lands at index 40,000: the oldest sample is overwritten.
    ring.write(ramp(1000000, 1));
    EXPECT_EQ(ring.latestSamples(960000).front(), 40001.0f);
}

TEST(PCMRingBuffer, SamplesSinceReturnsExactlyTheNewSamplesAndTheirTotal) {
    PCMRingBuffer ring(10, 1.0);
    auto r = ring.samplesSince(0);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(r.total, 0);

    ring.write(ramp(0, 6));
    r = ring.samplesSince(0);
    EXPECT_EQ(r.samples, ramp(0, 6));
    EXPECT_EQ(r.total, 6);

    ring.write(ramp(6, 3));
    r = ring.samplesSince(r.total);
    EXPECT_EQ(r.samples, ramp(6, 3));
    EXPECT_EQ(r.total, 9);

    // More than a capacity behind: only the newest capacity's worth survives.
    ring.write(ramp(9, 25));
    r = ring.samplesSince(9);
    EXPECT_EQ(r.samples, ramp(24, 10));
    EXPECT_EQ(r.total, 34);
}

// A reader that follows the writer with samplesSince sees every sample once,
// in order, however the two threads interleave.
TEST(PCMRingBuffer, AConcurrentReaderSeesEachSampleExactlyOnce) {
    PCMRingBuffer ring(16000, 60.0);
    constexpr std::int64_t total = 4'000'000;
    constexpr std::int64_t chunk = 160;
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> consumedByReader{0};
    std::jthread writer([&] {
        for (std::int64_t at = 0; at < total; at += chunk) {
            // Stay within one ring of the reader: a writer that laps it loses
            // samples by design, which is not what this test is about.
            while (at - consumedByReader.load() > ring.capacity() / 2) {
                std::this_thread::yield();
            }
            ring.write(ramp(at % 1'000'000, chunk));
        }
        done = true;
    });

    std::int64_t consumed = 0;
    std::int64_t expected = 0;
    bool ok = true;
    while (!done || consumed < total) {
        auto r = ring.samplesSince(consumed);
        for (float s : r.samples) {
            ok = ok && s == static_cast<float>(expected % 1'000'000);
            ++expected;
        }
        consumed = r.total;
        consumedByReader = consumed;
        if (!ok) {
            break;
        }
    }
    EXPECT_TRUE(ok) << "gap or repeat near sample " << expected;
    EXPECT_EQ(expected, total);
}

// A reader that falls more than a ring behind loses the oldest samples: they
// are counted, and a summary line is logged at most every ten seconds.
TEST(PCMRingBuffer, SamplesWrittenOverBeforeTheyWereReadAreCountedAndReported) {
    LogCapture log("quillmere.audio.speech");
    PCMRingBuffer ring(10, 1.0, "microphone");
    ring.write(ramp(0, 8));
    EXPECT_EQ(ring.samplesSince(0).samples, ramp(0, 8));
    ring.write(ramp(8, 10));
    EXPECT_EQ(ring.samplesSince(8).samples, ramp(8, 10)) << "exactly a ring behind loses nothing";
    EXPECT_EQ(ring.overwrittenUnread(), 0);
    EXPECT_TRUE(log.messages().empty());

    ring.write(ramp(18, 25));
    EXPECT_EQ(ring.samplesSince(18).samples, ramp(33, 10));
    EXPECT_EQ(ring.overwrittenUnread(), 15);
    ring.write(ramp(43, 12));
    EXPECT_EQ(ring.samplesSince(43).total, 55);
    EXPECT_EQ(ring.samplesSince(43).total, 55) << "read again, nothing new is lost";
    EXPECT_EQ(ring.overwrittenUnread(), 17);

    const QStringList lines = log.messages();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0],
              QStringLiteral("microphone ring: 15 samples (1.5 s) were written over before they "
                             "were read; 15 in all"));
}

TEST(PCMRingBuffer, RangeGivesWholeRunsTheRingStillHoldsAndNothingElse) {
    PCMRingBuffer ring(10, 1.0);
    ring.write(ramp(0, 14)); // holds 4..13, wrapped
    EXPECT_EQ(ring.range(4, 10), ramp(4, 10));
    EXPECT_EQ(ring.range(8, 4), ramp(8, 4)) << "across the wrap";
    EXPECT_EQ(ring.range(14, 0), std::vector<float>());
    EXPECT_FALSE(ring.range(3, 2).has_value()) << "written over";
    EXPECT_FALSE(ring.range(12, 3).has_value()) << "not all written yet";
    EXPECT_FALSE(ring.range(5, -1).has_value());
}
