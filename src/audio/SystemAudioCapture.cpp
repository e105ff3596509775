#include "audio/SystemAudioCapture.h"

#include "audio/CapturedSamples.h"
#include "data/SessionLog.h"
#include "platform/PulseAudioRecordStream.h"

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

SystemAudioCapture::SystemAudioCapture(PCMRingBuffer& ring) : ring_(ring) {}

SystemAudioCapture::~SystemAudioCapture() {
    stop();
    // A follow-up still queued finds the capture stopped and lets go of
    // anything it opened.
    control_.waitUntilIdle();
}

std::expected<void, SystemAudioCapture::CaptureError> SystemAudioCapture::start() {
    stop();
    auto observer = Context::shared().addObserver([this](const PulseAudio::Event& event) {
        if (event.facility == PulseAudio::Event::Facility::Server) {
            control_.submit([this] { followDefaultOutput(); });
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
    control_.submit([this] { followDefaultOutput(); });
    return {};
}

std::expected<void, SystemAudioCapture::CaptureError> SystemAudioCapture::stop() {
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

QString SystemAudioCapture::sourceName() const {
    std::scoped_lock lock(mutex_);
    return stream_ ? stream_->source().name : QString();
}

std::expected<SystemAudioCapture::Opened, SystemAudioCapture::CaptureError>
SystemAudioCapture::openMonitorOf(const QString& sinkName, std::uint64_t generation) {
    // The monitor's name is the sink's plus ".monitor"; a source that merely
    // carries such a name (a microphone, say) is not what the computer plays.
    auto monitor = Context::shared().source(sinkName + QStringLiteral(".monitor"));
    if (!monitor) {
        return std::unexpected(fromPlatform(monitor.error()));
    }
    if (!monitor->isMonitor) {
        return std::unexpected(CaptureError{.kind = CaptureError::Kind::NoAudioOutput});
    }
    PulseAudio::RecordStream::Callbacks callbacks{
        .onSamples =
            [this](const float* samples, std::size_t frames, PulseAudio::SampleSpec spec) {
                writeCapturedSamples(converter_, ring_, samples, frames, spec);
            },
        .onEnded =
            [this, generation](const PulseAudio::Error& error) {
                control_.submit(
                    [this, generation, error] { handleStreamEnded(generation, error); });
            },
    };
    auto stream = PulseAudio::RecordStream::open(monitor->index, QStringLiteral("System audio"),
                                                 std::move(callbacks));
    if (!stream) {
        return std::unexpected(fromPlatform(stream.error()));
    }
    return Opened{.stream = std::move(*stream), .sinkName = sinkName};
}

std::expected<SystemAudioCapture::Opened, SystemAudioCapture::CaptureError>
SystemAudioCapture::openDefaultMonitor(std::uint64_t generation) {
    auto server = Context::shared().serverInfo();
    if (!server) {
        return std::unexpected(CaptureError{.platform = server.error()});
    }
    if (server->defaultSinkName.isEmpty()) {
        return std::unexpected(CaptureError{.kind = CaptureError::Kind::NoAudioOutput});
    }
    return openMonitorOf(server->defaultSinkName, generation);
}

bool SystemAudioCapture::install(Opened opened, std::uint64_t generation) {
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

void SystemAudioCapture::followDefaultOutput() {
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

void SystemAudioCapture::handleStreamEnded(std::uint64_t generation,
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

void SystemAudioCapture::report(std::uint64_t generation, const CaptureError& error) {
    int observer = 0;
    {
        std::scoped_lock lock(mutex_);
        if (!running_ || generation_ != generation) {
            return;
        }
        running_ = false;
        observer = std::exchange(observer_, 0);
    }
    if (observer != 0) {
        Context::shared().removeObserver(observer);
    }
    if (onStopped) {
        onStopped(error);
    }
}
