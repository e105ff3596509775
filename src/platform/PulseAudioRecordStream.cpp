#include "platform/PulseAudioRecordStream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace PulseAudio {

namespace {

// 40 ms fragments: small enough that the ring fills steadily, large enough
// that the server is not woken for every few samples.
constexpr pa_usec_t fragmentDuration = 40 * PA_USEC_PER_MSEC;

Error streamError(pa_stream* stream) {
    return errorFromCode(pa_context_errno(pa_stream_get_context(stream)), Error::Kind::Failed);
}

} // namespace

struct RecordStreamCallbacks {
    static void state(pa_stream* stream, void* user) {
        auto* self = static_cast<RecordStream*>(user);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            self->recording_ = true;
            if (const pa_sample_spec* spec = pa_stream_get_sample_spec(stream)) {
                self->source_.spec =
                    SampleSpec{.rate = int(spec->rate), .channels = spec->channels};
            }
        } else if (!PA_STREAM_IS_GOOD(state) && self->recording_ && !self->ended_) {
            self->ended_ = true;
            if (self->callbacks_.onEnded) {
                self->callbacks_.onEnded(streamError(stream));
            }
        }
        pa_threaded_mainloop_signal(self->context_.mainloop(), 0);
    }

    // Takes every fragment that is ready; a hole (data missing on the
    // server's side) is dropped without a callback.
    static void read(pa_stream* stream, size_t, void* user) {
        auto* self = static_cast<RecordStream*>(user);
        const SampleSpec spec = self->source_.spec;
        const std::size_t frameBytes = sizeof(float) * std::size_t(std::max(spec.channels, 1));
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
                return;
            }
            if (data != nullptr && bytes >= frameBytes && self->callbacks_.onSamples) {
                self->callbacks_.onSamples(static_cast<const float*>(data), bytes / frameBytes,
                                           spec);
            }
            pa_stream_drop(stream);
        }
    }
};

std::expected<std::unique_ptr<RecordStream>, Error>
RecordStream::open(const std::variant<QString, std::uint32_t>& source, const QString& streamName,
                   Callbacks callbacks) {
    Context& context = Context::shared();
    if (context.inLoopThread()) {
        return std::unexpected(Error{.kind = Error::Kind::WrongThread});
    }
    auto info = std::visit([&](const auto& key) { return context.source(key); }, source);
    if (!info) {
        return std::unexpected(info.error());
    }

    Context::Lock lock(context);
    auto ready = context.readyContext();
    if (!ready) {
        return std::unexpected(ready.error());
    }
    std::unique_ptr<RecordStream> self(new RecordStream(std::move(callbacks)));
    self->source_ = *info;

    // The rate and channels of the source are kept (FIX_RATE, FIX_CHANNELS)
    // even if they changed since the look-up; only the sample type is ours.
    const pa_sample_spec requested{
        .format = PA_SAMPLE_FLOAT32NE,
        .rate = std::uint32_t(std::clamp(info->spec.rate, 1, int(PA_RATE_MAX))),
        .channels = std::uint8_t(std::clamp(info->spec.channels, 1, int(PA_CHANNELS_MAX))),
    };
    const QByteArray name = streamName.toUtf8();
    self->stream_ = pa_stream_new(*ready, name.constData(), &requested, nullptr);
    if (self->stream_ == nullptr) {
        return std::unexpected(context.lastError(Error::Kind::Failed));
    }
    pa_stream_set_state_callback(self->stream_, &RecordStreamCallbacks::state, self.get());
    pa_stream_set_read_callback(self->stream_, &RecordStreamCallbacks::read, self.get());

    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(-1);
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    attr.fragsize = std::uint32_t(pa_usec_to_bytes(fragmentDuration, &requested));
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                         PA_STREAM_FIX_RATE | PA_STREAM_FIX_CHANNELS);
    const QByteArray device = info->name.toUtf8();
    if (pa_stream_connect_record(self->stream_, device.constData(), &attr, flags) < 0) {
        const Error error = streamError(self->stream_);
        self->close();
        return std::unexpected(error);
    }

    pa_stream* stream = self->stream_;
    auto connected = context.waitUntil(
        [stream] {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        Context::operationTimeout);
    if (!connected || pa_stream_get_state(stream) != PA_STREAM_READY) {
        const Error error = connected ? streamError(stream) : connected.error();
        self->close();
        return std::unexpected(error);
    }
    // The name was looked up a moment ago; a device that was replaced in
    // between under the same name is not the one asked for.
    if (pa_stream_get_device_index(stream) != info->index) {
        self->close();
        return std::unexpected(errorFromCode(PA_ERR_NOENTITY, Error::Kind::NoSuchEntity));
    }
    return self;
}

RecordStream::~RecordStream() {
    close();
}

void RecordStream::close() {
    Context::Lock lock(context_);
    if (stream_ == nullptr) {
        return;
    }
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
        pa_stream_disconnect(stream_);
    }
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

} // namespace PulseAudio
