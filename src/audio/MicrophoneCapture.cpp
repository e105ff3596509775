#include "audio/MicrophoneCapture.h"

#include "audio/CapturedSamples.h"
#include "data/SessionLog.h"
#include "platform/PulseAudioRecordStream.h"

#include <QMetaObject>
#include <QThreadPool>

#include <mutex>

using PulseAudio::Context;

QString MicrophoneCapture::CaptureError::description() const {
    switch (kind) {
    case Kind::DeviceSetFailed:
        return QStringLiteral("无法打开输入设备（错误 %1）").arg(status);
    case Kind::NoInputFormat:
        return QStringLiteral("输入设备没有可用音频格式");
    case Kind::Platform:
        break;
    }
    return platform.description();
}

namespace {

// A rate the way the log has always shown it: "48000.0".
QString rateText(int rate) {
    return QString::number(double(rate), 'f', 1);
}

MicrophoneCapture::CaptureError openError(const PulseAudio::Error& error) {
    using Kind = MicrophoneCapture::CaptureError::Kind;
    if (error.kind == PulseAudio::Error::Kind::NoSuchEntity) {
        return {.kind = Kind::DeviceSetFailed, .status = error.code, .platform = error};
    }
    return {.kind = Kind::Platform, .platform = error};
}

} // namespace

// Carries the events of one stream to the main thread together with the
// device's format at that moment. The look-up waits for the server (seconds,
// when it hangs), and neither the server's thread, where the events arrive,
// nor the main thread may wait; so it runs on a pool thread, and only its
// result is posted. Events that arrive during a look-up are folded into one
// more look-up after it.
struct MicrophoneCapture::ChangeWatch : std::enable_shared_from_this<ChangeWatch> {
    // Runs on the target's thread with the device's format, none when the
    // device could not be read.
    using Deliver = std::function<void(bool streamEnded, std::optional<PulseAudio::SampleSpec>)>;

    ChangeWatch(std::uint32_t deviceID, QObject* target, Deliver deliver)
        : deviceID(deviceID), target(target), deliver(std::move(deliver)) {}

    // From any thread, the server's included; returns at once.
    void notify(bool ended) {
        std::scoped_lock lock(mutex);
        if (target == nullptr) {
            return;
        }
        streamEnded = streamEnded || ended;
        if (lookingUp) {
            lookUpAgain = true;
            return;
        }
        lookingUp = true;
        QThreadPool::globalInstance()->start([self = shared_from_this()] { self->lookUp(); });
    }

    // On the target's thread: nothing is posted after this returns.
    void detach() {
        std::scoped_lock lock(mutex);
        target = nullptr;
    }

private:
    void lookUp() {
        for (;;) {
            std::optional<PulseAudio::SampleSpec> format;
            if (auto device = Context::shared().source(deviceID)) {
                format = device->spec;
            }
            std::scoped_lock lock(mutex);
            if (target != nullptr) {
                QMetaObject::invokeMethod(
                    target,
                    [deliver = deliver, ended = streamEnded, format] { deliver(ended, format); },
                    Qt::QueuedConnection);
            }
            if (target == nullptr || !lookUpAgain) {
                lookingUp = false;
                return;
            }
            lookUpAgain = false;
        }
    }

    const std::uint32_t deviceID;
    std::mutex mutex;
    // Guarded by mutex.
    QObject* target;
    const Deliver deliver;
    bool streamEnded = false;
    bool lookingUp = false;
    bool lookUpAgain = false;
};

MicrophoneCapture::MicrophoneCapture(std::shared_ptr<PCMRingBuffer> ring) : ring_(std::move(ring)) {
    reconfigureTimer_.setSingleShot(true);
    QObject::connect(&reconfigureTimer_, &QTimer::timeout, &mainThread_,
                     [this] { attemptRestart(pendingDeviceID_, pendingAttempt_); });
}

MicrophoneCapture::~MicrophoneCapture() {
    stop();
}

std::expected<void, MicrophoneCapture::CaptureError>
MicrophoneCapture::start(std::uint32_t deviceID) {
    isStopped_ = true;
    reconfigureTimer_.stop();
    tearDownEngine();
    currentDeviceID_ = deviceID;
    isStopped_ = false;
    return startEngine(deviceID);
}

void MicrophoneCapture::stop() {
    isStopped_ = true;
    reconfigureTimer_.stop();
    tearDownEngine();
    currentDeviceID_.reset();
}

std::expected<void, MicrophoneCapture::CaptureError>
MicrophoneCapture::startEngine(std::uint32_t deviceID) {
    auto device = Context::shared().source(deviceID);
    if (!device) {
        return std::unexpected(openError(device.error()));
    }
    if (device->spec.rate <= 0 || device->spec.channels <= 0) {
        return std::unexpected(CaptureError{.kind = CaptureError::Kind::NoInputFormat});
    }
    sessionLog(QStringLiteral("mic format: %1Hz %2ch")
                   .arg(rateText(device->spec.rate))
                   .arg(device->spec.channels));

    const std::uint64_t generation = ++generation_;
    // The result is checked on the main thread against the stream that is
    // current by then.
    auto watch = std::make_shared<ChangeWatch>(
        deviceID, &mainThread_,
        [this, generation](bool streamEnded, std::optional<PulseAudio::SampleSpec> format) {
            handleConfigurationChange(generation, streamEnded, format);
        });

    // A fresh converter per stream: no resampler state carries over from a
    // device format that no longer applies.
    auto converter = std::make_shared<PCMFormatConverter>(16000.0);
    PulseAudio::RecordStream::Callbacks callbacks{
        .onSamples =
            [this, converter](const float* samples, std::size_t frames,
                              PulseAudio::SampleSpec spec) {
                writeCapturedSamples(*converter, *ring_, samples, frames, spec);
            },
        .onEnded = [watch](const PulseAudio::Error&) { watch->notify(true); },
    };

    auto observer =
        Context::shared().addObserver([watch, deviceID](const PulseAudio::Event& event) {
            if (event.facility == PulseAudio::Event::Facility::Source && event.index == deviceID &&
                event.change != PulseAudio::Event::Change::New) {
                watch->notify(false);
            }
        });
    if (!observer) {
        return std::unexpected(CaptureError{.platform = observer.error()});
    }
    configObserver_ = *observer;

    auto stream = PulseAudio::RecordStream::open(deviceID, QStringLiteral("Microphone"),
                                                 std::move(callbacks));
    if (!stream) {
        Context::shared().removeObserver(std::exchange(configObserver_, 0));
        watch->detach();
        return std::unexpected(openError(stream.error()));
    }
    engine_ = std::move(*stream);
    changeWatch_ = std::move(watch);
    activeFormat_ = engine_->source().spec;
    engineEnded_ = false;
    sessionLog(QStringLiteral("mic engine started, deviceID=%1").arg(deviceID));
    return {};
}

void MicrophoneCapture::tearDownEngine() {
    if (configObserver_ != 0) {
        Context::shared().removeObserver(std::exchange(configObserver_, 0));
    }
    // Closing the stream is what keeps two streams from ever writing into
    // the ring: once it returns, no callback of it runs.
    engine_.reset();
    if (changeWatch_) {
        std::exchange(changeWatch_, nullptr)->detach();
    }
    activeFormat_.reset();
    ++generation_;
}

void MicrophoneCapture::handleConfigurationChange(std::uint64_t generation, bool streamEnded,
                                                  std::optional<PulseAudio::SampleSpec> newFormat) {
    if (isStopped_ || !engine_ || generation != generation_ || !currentDeviceID_) {
        return;
    }
    engineEnded_ = engineEnded_ || streamEnded;
    const bool running = !engineEnded_;
    // Volume, port and suspend changes arrive here too; they leave the
    // stream as it is.
    if (running && activeFormat_ && newFormat == activeFormat_) {
        return;
    }
    const PulseAudio::SampleSpec shown = newFormat.value_or(PulseAudio::SampleSpec{});
    sessionLog(QStringLiteral("mic engine configuration changed (running=%1, newFmt=%2Hz %3ch), "
                              "scheduling restart (deviceID=%4)")
                   .arg(running ? QStringLiteral("true") : QStringLiteral("false"))
                   .arg(rateText(shown.rate))
                   .arg(shown.channels)
                   .arg(*currentDeviceID_));
    reconfigureTimer_.stop();
    tearDownEngine();
    scheduleRestart(*currentDeviceID_, 1);
}

void MicrophoneCapture::scheduleRestart(std::uint32_t deviceID, int attempt) {
    pendingDeviceID_ = deviceID;
    pendingAttempt_ = attempt;
    reconfigureTimer_.start(attempt == 1 ? 250 : 600);
}

void MicrophoneCapture::attemptRestart(std::uint32_t deviceID, int attempt) {
    if (isStopped_) {
        return;
    }
    auto started = startEngine(deviceID);
    if (started) {
        return;
    }
    sessionLog(QStringLiteral("mic restart attempt %1 failed: %2")
                   .arg(attempt)
                   .arg(started.error().description()));
    if (attempt > 2) {
        if (onStopped) {
            onStopped(started.error());
        }
        return;
    }
    scheduleRestart(deviceID, attempt + 1);
}
