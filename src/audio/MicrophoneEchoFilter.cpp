#include "audio/MicrophoneEchoFilter.h"

#include "audio/SpeechLogging.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <span>
#include <stop_token>

namespace {

constexpr std::int64_t samplesPerMs = EchoCanceller::sampleRate / 1000;

// The capture times of both sides are taken as fragments arrive, a few ms
// apart from when they were captured; so is their offset. A far end more
// than this far off (a stream that restarted, samples lost) is moved at
// once; one a little off is moved only when that lasts (drifting clocks,
// not one late fragment).
constexpr std::int64_t farOffAtOnce = 100 * samplesPerMs;
constexpr std::int64_t farOffTolerated = 25 * samplesPerMs;
constexpr int framesOffBeforeRealigning = 10;

// An echo never comes before its sound, but it may come as good as at once
// (a microphone that records the output itself), and the two captures'
// latencies differ; the canceller's filter reaches back from 15 ms to 140 ms
// behind the far end it was last given. So each microphone frame goes with
// the system audio captured until 20 ms after it.
constexpr std::chrono::milliseconds farEndLead{20};

// Fragments arrive every 40 ms: half that keeps the delay small.
constexpr std::chrono::milliseconds passInterval{20};

// The input only has to bridge a pass and the wait for the far end.
constexpr double inputSeconds = 5.0;

} // namespace

std::expected<std::unique_ptr<MicrophoneEchoFilter>, EchoCanceller::Error>
MicrophoneEchoFilter::create(std::shared_ptr<const PCMRingBuffer> farEnd,
                             std::shared_ptr<PCMRingBuffer> output) {
    auto canceller = EchoCanceller::create();
    if (!canceller) {
        return std::unexpected(canceller.error());
    }
    return std::unique_ptr<MicrophoneEchoFilter>(
        new MicrophoneEchoFilter(std::move(farEnd), std::move(output), std::move(*canceller)));
}

MicrophoneEchoFilter::MicrophoneEchoFilter(std::shared_ptr<const PCMRingBuffer> farEnd,
                                           std::shared_ptr<PCMRingBuffer> output,
                                           std::unique_ptr<EchoCanceller> canceller)
    : farEnd_(std::move(farEnd)), output_(std::move(output)),
      input_(std::make_shared<PCMRingBuffer>(EchoCanceller::sampleRate, inputSeconds,
                                             "microphone capture")),
      canceller_(std::move(canceller)) {}

MicrophoneEchoFilter::~MicrophoneEchoFilter() {
    stop();
}

void MicrophoneEchoFilter::start() {
    if (thread_.joinable()) {
        return;
    }
    thread_ = std::jthread([this](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
            pass(Clock::now());
            wake.wait_for(lock, stop, passInterval, [] { return false; });
        }
    });
    pthread_setname_np(thread_.native_handle(), "quillmere.aec");
}

void MicrophoneEchoFilter::stop() {
    if (!thread_.joinable()) {
        return;
    }
    thread_.request_stop();
    thread_.join();
    qCInfo(lcSpeech).nospace() << "echo canceller: " << frames_ << " frames, "
                               << framesWithoutFarEnd_ << " without system audio, " << realignments_
                               << " realignments";
}

void MicrophoneEchoFilter::pass(Clock::time_point now) {
    PCMRingBuffer::Since taken = input_->samplesSince(inputRead_);
    const std::int64_t firstTaken = taken.total - std::int64_t(taken.samples.size());
    if (firstTaken != pendingStart_ + std::int64_t(pending_.size())) {
        // The input was written over before this pass came (a thread held
        // up for seconds): carry on from what is there.
        pending_.clear();
        pendingStart_ = firstTaken;
    }
    pending_.insert(pending_.end(), taken.samples.begin(), taken.samples.end());
    inputRead_ = taken.total;

    std::size_t done = 0;
    while (pending_.size() - done >= frameSamples) {
        const std::int64_t last = pendingStart_ + std::int64_t(done + frameSamples) - 1;
        const Clock::time_point capturedAt = input_->captureTime(last).value_or(now);
        Frame far;
        if (!farEndFor(capturedAt, now, far)) {
            break; // later frames wait behind this one
        }
        const std::span<float, frameSamples> frame(pending_.data() + done, frameSamples);
        canceller_->addFarEnd(far);
        canceller_->process(frame);
        output_->write(frame, capturedAt);
        ++frames_;
        done += frameSamples;
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(done));
    pendingStart_ += std::int64_t(done);
}

bool MicrophoneEchoFilter::farEndFor(Clock::time_point capturedAt, Clock::time_point now,
                                     Frame& frame) {
    const bool mayWait = now - capturedAt < farEndWait;
    const auto silence = [&] {
        frame.fill(0.0f);
        ++framesWithoutFarEnd_;
        return true;
    };
    const std::optional<std::int64_t> lastWanted = farEnd_->positionAt(capturedAt + farEndLead);
    if (!lastWanted) {
        // No system audio has arrived yet.
        return mayWait ? false : silence();
    }
    const std::int64_t wanted = *lastWanted - std::int64_t(frameSamples) + 1;
    if (!farCursor_) {
        farCursor_ = wanted;
    } else if (shouldRealign(*farCursor_ - wanted)) {
        farCursor_ = wanted;
        ++realignments_;
    }
    if (auto samples = farEnd_->range(*farCursor_, std::int64_t(frameSamples))) {
        std::copy(samples->begin(), samples->end(), frame.begin());
        *farCursor_ += std::int64_t(frameSamples);
        return true;
    }
    if (mayWait && *farCursor_ + std::int64_t(frameSamples) > farEnd_->totalWritten()) {
        return false;
    }
    // Still not there, or written over long ago: silence stands in, and the
    // far end moves on with the microphone's time.
    *farCursor_ += std::int64_t(frameSamples);
    return silence();
}

bool MicrophoneEchoFilter::shouldRealign(std::int64_t offset) {
    const std::int64_t size = std::abs(offset);
    if (size > farOffAtOnce) {
        framesOff_ = 0;
        return true;
    }
    if (size <= farOffTolerated) {
        framesOff_ = 0;
        return false;
    }
    if (++framesOff_ < framesOffBeforeRealigning) {
        return false;
    }
    framesOff_ = 0;
    return true;
}
