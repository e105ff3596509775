#include "audio/SystemAudioCapture.h"

#include "audio/CapturedSamples.h"
#include "audio/PCMFormatConverter.h"
#include "data/SessionLog.h"
#include "platform/PulseAudioRecordStream.h"
#include "platform/SerialQueue.h"

#include <cstdint>
#include <mutex>
#include <utility>

using PulseAudio::Context;

QString SystemAudioCapture::CaptureError::description() const {
    switch (kind) {
    case Kind::NoAudioOutput:
        return QStringLiteral("找不到可捕获的音频输出");
    case Kind::Platform:
        break;
    }
    return platform.description();
}

namespace {

SystemAudioCapture::CaptureError fromPlatform(const PulseAudio::Error& error) {
    using Kind = SystemAudioCapture::CaptureError::Kind;
    return {.kind = error.kind == PulseAudio::Error::Kind::NoSuchEntity ? Kind::NoAudioOutput
                                                                        : Kind::Platform,
            .platform = error};
}

} // namespace

class SystemAudioCapture::Core : public std::enable_shared_from_this<Core> {
public:
    explicit Core(std::shared_ptr<PCMRingBuffer> ring) : ring_(std::move(ring)) {}
    ~Core() { stop(); }

    std::expected<void, CaptureError> start(OnStopped onStopped);
    std::expected<void, CaptureError> stop();
    QString sourceName() const;

    // What the capture's destructor does: stop, drop the callback, and wait
    // for the follow-ups unless it runs inside one of them.
    void release();

private:
    struct Opened {
        std::unique_ptr<PulseAudio::RecordStream> stream;
        QString sinkName;
    };

    // Runs `work` on the control queue for as long as the core exists; work
    // queued after the core went finds nothing to do.
    template <typename Work> void later(Work work) {
        control_.submit([weak = weak_from_this(), work = std::move(work)] {
            if (const std::shared_ptr<Core> core = weak.lock()) {
                work(*core);
            }
        });
    }

    std::expected<Opened, CaptureError> openMonitorOf(const QString& sinkName,
                                                      std::uint64_t generation);
    std::expected<Opened, CaptureError> openDefaultMonitor(std::uint64_t generation);
    void followDefaultOutput();
    void handleStreamEnded(std::uint64_t generation, const PulseAudio::Error& error);
    bool install(Opened opened, std::uint64_t generation);
    // Ends the capture with `error` unless it was stopped or moved on since.
    void report(std::uint64_t generation, const CaptureError& error);

    // Kept for as long as a stream or a follow-up of the capture may write.
    const std::shared_ptr<PCMRingBuffer> ring_;
    // Used only on the sound server's thread, by the stream's callbacks.
    PCMFormatConverter converter_{16000.0};

    mutable std::mutex mutex_;
    // Guarded by mutex_.
    std::unique_ptr<PulseAudio::RecordStream> stream_;
    QString sinkName_;
    bool running_ = false;
    std::uint64_t generation_ = 0; // bumped whenever the stream is replaced or dropped
    int observer_ = 0;
    OnStopped onStopped_;

    // Follows default-output changes and stream ends off the server's thread.
    // Declared last so that it drains before anything above goes away.
    SerialQueue control_{"quillmere.audio.control"};
};

SystemAudioCapture::SystemAudioCapture(std::shared_ptr<PCMRingBuffer> ring)
    : core_(std::make_shared<Core>(std::move(ring))) {}

SystemAudioCapture::~SystemAudioCapture() {
    core_->release();
}

std::expected<void, SystemAudioCapture::CaptureError> SystemAudioCapture::start() {
    return core_->start(onStopped);
}

std::expected<void, SystemAudioCapture::CaptureError> SystemAudioCapture::stop() {
    return core_->stop();
}

QString SystemAudioCapture::sourceName() const {
    return core_->sourceName();
}

void SystemAudioCapture::Core::release() {
    stop();
    {
        std::scoped_lock lock(mutex_);
        onStopped_ = nullptr;
    }
    // A follow-up still queued finds the capture stopped and lets go of
    // anything it opened. Inside one, the wait would never end: that one
    // finishes by itself, and the core goes with the last of them.
    control_.waitUntilIdle();
}

std::expected<void, SystemAudioCapture::CaptureError>
SystemAudioCapture::Core::start(OnStopped onStopped) {
    stop();
    {
        std::scoped_lock lock(mutex_);
        onStopped_ = std::move(onStopped);
    }
    // Removed by stop() before the core goes, and never called after that.
    auto observer = Context::shared().addObserver([this](const PulseAudio::Event& event) {
        if (event.facility == PulseAudio::Event::Facility::Server) {
            later([](Core& core) { core.followDefaultOutput(); });
        }
    });
    if (!observer) {
        return std::unexpected(CaptureError{.platform = observer.error()});
    }
    std::uint64_t generation = 0;
    {
        std::scoped_lock lock(mutex_);
        observer_ = *observer;
        running_ = true;
        generation = ++generation_;
    }
    auto opened = openDefaultMonitor(generation);
    if (!opened) {
        stop();
        return std::unexpected(opened.error());
    }
    install(std::move(*opened), generation);
    // The default may have changed between the look-up and now.
    later([](Core& core) { core.followDefaultOutput(); });
    return {};
}

std::expected<void, SystemAudioCapture::CaptureError> SystemAudioCapture::Core::stop() {
    std::unique_ptr<PulseAudio::RecordStream> stream;
    int observer = 0;
    {
        std::scoped_lock lock(mutex_);
        running_ = false;
        ++generation_;
        stream = std::move(stream_);
        sinkName_.clear();
        observer = std::exchange(observer_, 0);
    }
    if (observer != 0) {
        Context::shared().removeObserver(observer);
    }
    stream.reset();
    return {};
}

QString SystemAudioCapture::Core::sourceName() const {
    std::scoped_lock lock(mutex_);
    return stream_ ? stream_->source().name : QString();
}

std::expected<SystemAudioCapture::Core::Opened, SystemAudioCapture::CaptureError>
SystemAudioCapture::Core::openMonitorOf(const QString& sinkName, std::uint64_t generation) {
    // The monitor's name is the sink's plus ".monitor"; a source that merely
    // carries such a name (a microphone, say) is not what the computer plays.
    auto monitor = Context::shared().source(sinkName + QStringLiteral(".monitor"));
    if (!monitor) {
        return std::unexpected(fromPlatform(monitor.error()));
    }
    if (!monitor->isMonitor) {
        return std::unexpected(CaptureError{.kind = CaptureError::Kind::NoAudioOutput});
    }
    // The core owns the stream and closes it before it goes; closing waits
    // for a callback under way, so `this` outlives both.
    PulseAudio::RecordStream::Callbacks callbacks{
        .onSamples =
            [this](const float* samples, std::size_t frames, PulseAudio::SampleSpec spec) {
                writeCapturedSamples(converter_, *ring_, samples, frames, spec);
            },
        .onEnded =
            [this, generation](const PulseAudio::Error& error) {
                later(
                    [generation, error](Core& core) { core.handleStreamEnded(generation, error); });
            },
    };
    auto stream = PulseAudio::RecordStream::open(monitor->index, QStringLiteral("System audio"),
                                                 std::move(callbacks));
    if (!stream) {
        return std::unexpected(fromPlatform(stream.error()));
    }
    return Opened{.stream = std::move(*stream), .sinkName = sinkName};
}

std::expected<SystemAudioCapture::Core::Opened, SystemAudioCapture::CaptureError>
SystemAudioCapture::Core::openDefaultMonitor(std::uint64_t generation) {
    auto server = Context::shared().serverInfo();
    if (!server) {
        return std::unexpected(CaptureError{.platform = server.error()});
    }
    if (server->defaultSinkName.isEmpty()) {
        return std::unexpected(CaptureError{.kind = CaptureError::Kind::NoAudioOutput});
    }
    return openMonitorOf(server->defaultSinkName, generation);
}

bool SystemAudioCapture::Core::install(Opened opened, std::uint64_t generation) {
    {
        std::scoped_lock lock(mutex_);
        if (running_ && generation_ == generation) {
            stream_ = std::move(opened.stream);
            sinkName_ = opened.sinkName;
            return true;
        }
    }
    // Stopped or superseded meanwhile: this stream never joins the ring.
    opened.stream.reset();
    return false;
}

void SystemAudioCapture::Core::followDefaultOutput() {
    QString current;
    {
        std::scoped_lock lock(mutex_);
        if (!running_) {
            return;
        }
        current = sinkName_;
    }
    auto server = Context::shared().serverInfo();
    if (!server || server->defaultSinkName.isEmpty() || server->defaultSinkName == current) {
        return;
    }
    auto monitor = Context::shared().source(server->defaultSinkName + QStringLiteral(".monitor"));
    if (!monitor || !monitor->isMonitor) {
        return; // nothing better to record: keep the current stream
    }

    // The old stream is closed before the new one opens, so the ring never
    // receives two outputs at once.
    std::unique_ptr<PulseAudio::RecordStream> old;
    std::uint64_t generation = 0;
    {
        std::scoped_lock lock(mutex_);
        if (!running_ || sinkName_ != current) {
            return;
        }
        old = std::move(stream_);
        sinkName_.clear();
        generation = ++generation_;
    }
    old.reset();

    auto opened = openMonitorOf(server->defaultSinkName, generation);
    if (!opened) {
        // The new output may still be setting up, or the server was slow;
        // the output recorded until now most likely still works. A later
        // change of the default tries the new one again.
        auto previous = openMonitorOf(current, generation);
        if (!previous) {
            report(generation, opened.error());
        } else if (install(std::move(*previous), generation)) {
            sessionLog(QStringLiteral("system audio stays on ") + current +
                       QStringLiteral(": the default output could not be recorded: ") +
                       opened.error().description());
        }
        return;
    }
    if (install(std::move(*opened), generation)) {
        sessionLog(QStringLiteral("system audio follows the default output: ") +
                   server->defaultSinkName);
    }
}

void SystemAudioCapture::Core::handleStreamEnded(std::uint64_t generation,
                                                 const PulseAudio::Error& error) {
    std::unique_ptr<PulseAudio::RecordStream> ended;
    QString endedSink;
    {
        std::scoped_lock lock(mutex_);
        if (!running_ || generation_ != generation) {
            return;
        }
        ended = std::move(stream_);
        endedSink = std::exchange(sinkName_, QString());
        generation = ++generation_;
    }
    ended.reset();

    // The output that went away may have handed over to another default.
    auto server = Context::shared().serverInfo();
    if (server && !server->defaultSinkName.isEmpty() && server->defaultSinkName != endedSink) {
        if (auto opened = openMonitorOf(server->defaultSinkName, generation)) {
            if (install(std::move(*opened), generation)) {
                sessionLog(QStringLiteral("system audio follows the default output: ") +
                           server->defaultSinkName);
            }
            return;
        }
    }
    report(generation, CaptureError{.platform = error});
}

void SystemAudioCapture::Core::report(std::uint64_t generation, const CaptureError& error) {
    int observer = 0;
    OnStopped onStopped;
    {
        std::scoped_lock lock(mutex_);
        if (!running_ || generation_ != generation) {
            return;
        }
        running_ = false;
        observer = std::exchange(observer_, 0);
        onStopped = onStopped_;
    }
    if (observer != 0) {
        Context::shared().removeObserver(observer);
    }
    // A copy: the owner may release the capture from inside the callback.
    if (onStopped) {
        onStopped(error);
    }
}
