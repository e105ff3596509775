#pragma once

#include "platform/PulseAudioContext.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <variant>

struct pa_stream;

namespace PulseAudio {

// One record stream on one source, in 32-bit float interleaved samples at the
// source's own rate and channel count (so the server converts nothing but
// the sample type). The stream is pinned to its source: when the source goes
// away the server ends the stream instead of moving it to another device.
class RecordStream {
public:
    struct Callbacks {
        // On the loop thread with the loop locked: copy and return. `frames`
        // frames of `spec.channels` interleaved floats.
        std::function<void(const float* samples, std::size_t frames, SampleSpec spec)> onSamples;
        // On the loop thread, at most once: the stream ended without close()
        // (its source was removed, the server went away or killed it).
        std::function<void(const Error& error)> onEnded;
    };

    // Blocking (never from the loop thread): looks the source up by name or
    // index and connects, returning once the stream records or has failed.
    static std::expected<std::unique_ptr<RecordStream>, Error>
    open(const std::variant<QString, std::uint32_t>& source, const QString& streamName,
         Callbacks callbacks);

    ~RecordStream();
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    // Disconnects. When it returns no callback is running or will run again.
    // Callable from any thread, the loop's included.
    void close();

    // The source as it was when the stream connected.
    const SourceInfo& source() const { return source_; }

private:
    explicit RecordStream(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

    friend struct RecordStreamCallbacks;

    Context& context_ = Context::shared();
    Callbacks callbacks_;
    SourceInfo source_{};
    // Touched with the loop lock held only.
    pa_stream* stream_ = nullptr;
    bool recording_ = false;
    bool ended_ = false;
};

} // namespace PulseAudio
