#pragma once

#include <QString>

#include <cstddef>
#include <expected>
#include <memory>
#include <span>

namespace webrtc {
class AudioProcessing;
}

// The acoustic echo canceller of the microphone (WebRTC's audio processing,
// the one the sound server's own echo cancellation uses): given what the
// speakers played, frame by frame, it removes its echo from the microphone's
// frames. Mono float frames of 10 ms at 16 kHz; each near frame follows the
// far frame of about its moment. The canceller estimates the delay between
// the two from the signals (the room, the output's latency), so the far end
// only has to be in step, not exact. Only the canceller runs: no noise
// suppression, no gain control, so the recogniser hears the voice as it
// was. Not thread-safe: one thread feeds it.
class EchoCanceller {
public:
    static constexpr int sampleRate = 16000;
    static constexpr std::size_t frameSamples = 160;
    using Frame = std::span<float, frameSamples>;
    using ConstFrame = std::span<const float, frameSamples>;

    struct Error {
        int code = 0; // the library's error number, 0 when it made nothing

        QString description() const;
    };

    static std::expected<std::unique_ptr<EchoCanceller>, Error> create();
    ~EchoCanceller();

    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // What the speakers played: the far end for the next near frame.
    void addFarEnd(ConstFrame frame);

    // Removes the echo from one frame of the microphone, in place. A frame
    // the library refuses passes unchanged.
    void process(Frame frame);

private:
    explicit EchoCanceller(std::unique_ptr<webrtc::AudioProcessing> processing);

    std::unique_ptr<webrtc::AudioProcessing> processing_;
    bool errorReported_ = false;
};
