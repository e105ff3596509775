#pragma once

#include "audio/EchoCanceller.h"
#include "audio/PCMRingBuffer.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// Removes from the microphone what it picks up of the system audio, when a
// session records both: the microphone's capture writes into input(), and a
// thread of the filter's own takes each 10 ms frame from there, hands the
// canceller the system audio of that moment as the far end, and writes the
// frame, echo removed, into the output ring under the moment it was
// captured. So the capture's callback still only converts and copies, and
// the canceller's work stays off the sound server's thread.
//
// The two sides are matched by when they were captured, not by when they
// arrived (see SideClock): a microphone frame waits for its system audio up
// to farEndWait, then takes silence in its place, so system audio that is
// late, silent, restarting or gone never stalls the microphone. When the
// two drift apart (a stream restarted or lost samples, a device changed,
// clocks that differ) the far end is realigned. One writer of the output
// ring: the filter's thread, from start() to stop().
class MicrophoneEchoFilter {
public:
    using Clock = PCMRingBuffer::Clock;

    // How long a microphone frame waits for the system audio of its moment.
    static constexpr std::chrono::milliseconds farEndWait{150};

    // `farEnd`: the system audio's ring, only read here.
    static std::expected<std::unique_ptr<MicrophoneEchoFilter>, EchoCanceller::Error>
    create(std::shared_ptr<const PCMRingBuffer> farEnd, std::shared_ptr<PCMRingBuffer> output);
    // Stops the thread.
    ~MicrophoneEchoFilter();

    MicrophoneEchoFilter(const MicrophoneEchoFilter&) = delete;
    MicrophoneEchoFilter& operator=(const MicrophoneEchoFilter&) = delete;

    // Where the microphone's capture writes.
    const std::shared_ptr<PCMRingBuffer>& input() const { return input_; }

    // Starts the thread, which passes on what is ready every 20 ms.
    void start();
    // Once this returns, nothing more reaches the output. What still waits
    // for its system audio (some 10s of ms) is dropped.
    void stop();

    // For a stop: stops the thread, then passes on every whole frame taken
    // so far, with silence for system audio that has not come, so that the
    // last words reach the output before the pipeline reads it for the last
    // time. Nothing more reaches the output after it.
    void finish();

    // One pass: every microphone frame whose system audio is there, or no
    // longer waited for, at `now`. The thread's work; a filter that was
    // never started can be driven with it instead.
    void pass(Clock::time_point now);

private:
    static constexpr std::size_t frameSamples = EchoCanceller::frameSamples;
    using Frame = std::array<float, frameSamples>;

    // When one side's samples were captured. Each write into a ring is
    // stamped as it arrives, late by the sound server's latency and by
    // however long the process was held up; the least-delayed stamps of the
    // last seconds tell the latency, so this counts from them, and follows a
    // jump forward (a stream that resumed after a pause) at once.
    class SideClock {
    public:
        // Takes the newest stamp of the ring.
        void observe(const PCMRingBuffer& ring);
        std::optional<Clock::time_point> timeOf(std::int64_t position) const;
        std::optional<std::int64_t> positionAt(Clock::time_point time) const;

    private:
        // When the ring's first sample was captured, as one stamp tells,
        // and that stamp.
        struct Origin {
            Clock::time_point origin;
            Clock::time_point stampedAt;
        };
        std::deque<Origin> origins_; // the earliest first, each later one later
        std::int64_t observedTotal_ = 0;
    };

    MicrophoneEchoFilter(std::shared_ptr<const PCMRingBuffer> farEnd,
                         std::shared_ptr<PCMRingBuffer> output,
                         std::unique_ptr<EchoCanceller> canceller);

    // One frame of the system audio for the microphone frame captured at
    // `capturedAt` (which arrived at `arrivedAt`); false while it is still
    // worth waiting for.
    bool farEndFor(Clock::time_point capturedAt, Clock::time_point arrivedAt, Clock::time_point now,
                   Frame& frame);
    // Whether the far end, `offset` samples off where the capture times put
    // it, is moved there.
    bool shouldRealign(std::int64_t offset);

    const std::shared_ptr<const PCMRingBuffer> farEnd_;
    const std::shared_ptr<PCMRingBuffer> output_;
    const std::shared_ptr<PCMRingBuffer> input_;
    const std::unique_ptr<EchoCanceller> canceller_;

    // Used by pass() only.
    std::int64_t inputRead_ = 0;
    std::vector<float> pending_; // taken from the input, not yet a whole frame or waiting
    std::int64_t pendingStart_ = 0;
    SideClock inputClock_;
    SideClock farEndClock_;
    std::optional<std::int64_t> farCursor_; // the next far-end sample handed over
    int framesOff_ = 0;                     // frames in a row the far end was a little off
    std::int64_t frames_ = 0;
    std::int64_t framesWithoutFarEnd_ = 0;
    std::int64_t realignments_ = 0;

    bool finished_ = false; // main thread, once the thread has ended
    std::jthread thread_;
};
