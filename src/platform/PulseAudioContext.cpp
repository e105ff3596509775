#include "platform/PulseAudioContext.h"

#include "platform/PlatformLogging.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <optional>

namespace PulseAudio {

QString Error::description() const {
    switch (kind) {
    case Kind::NoServer:
        return QStringLiteral("无法连接音频服务（%1）").arg(detail);
    case Kind::NoSuchEntity:
        return QStringLiteral("找不到音频设备（%1）").arg(detail);
    case Kind::TimedOut:
        return QStringLiteral("音频服务没有响应");
    case Kind::WrongThread:
        return QStringLiteral("音频服务调用出错（线程错误）");
    case Kind::Failed:
        break;
    }
    return QStringLiteral("音频服务出错（%1）").arg(detail);
}

namespace {

constexpr std::chrono::milliseconds longestReconnectDelay{30000};

// The moment `delay` from now, as the main loop's time events want it.
timeval after(std::chrono::milliseconds delay) {
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(delay.count()) * PA_USEC_PER_MSEC);
    return when;
}

SourceInfo toSourceInfo(const pa_source_info& info) {
    return SourceInfo{
        .index = info.index,
        .name = QString::fromUtf8(info.name),
        .description = QString::fromUtf8(info.description),
        .spec =
            SampleSpec{.rate = int(info.sample_spec.rate), .channels = info.sample_spec.channels},
        .isMonitor = info.monitor_of_sink != PA_INVALID_INDEX,
    };
}

// What one introspection call collects; its callback runs on the loop thread.
template <typename T> struct Pending {
    pa_threaded_mainloop* loop = nullptr;
    T result{};
    bool done = false;
    bool failed = false;
};

void collectSources(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* pending = static_cast<Pending<std::vector<SourceInfo>>*>(user);
    if (eol == 0 && info != nullptr) {
        pending->result.push_back(toSourceInfo(*info));
        return;
    }
    pending->failed = eol < 0;
    pending->done = true;
    pa_threaded_mainloop_signal(pending->loop, 0);
}

} // namespace

// The C callbacks, with access to the context's private parts.
struct ContextCallbacks {
    static void state(pa_context* context, void* user) {
        auto* self = static_cast<Context*>(user);
        if (context != self->context_) {
            return;
        }
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            self->noteConnectedLocked();
            self->reconnectDelay_ = std::chrono::milliseconds(1000);
            const auto mask =
                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                       PA_SUBSCRIPTION_MASK_SOURCE);
            if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr)) {
                pa_operation_unref(op);
            }
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            self->noteConnectionFailedLocked(pa_context_errno(context));
            if (!self->observers_.empty()) {
                self->scheduleReconnectLocked();
            }
        }
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void subscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                             void* user) {
        Event event{.index = index};
        switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
        case PA_SUBSCRIPTION_EVENT_SERVER:
            event.facility = Event::Facility::Server;
            break;
        case PA_SUBSCRIPTION_EVENT_SINK:
            event.facility = Event::Facility::Sink;
            break;
        case PA_SUBSCRIPTION_EVENT_SOURCE:
            event.facility = Event::Facility::Source;
            break;
        default:
            return;
        }
        switch (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
        case PA_SUBSCRIPTION_EVENT_NEW:
            event.change = Event::Change::New;
            break;
        case PA_SUBSCRIPTION_EVENT_REMOVE:
            event.change = Event::Change::Removed;
            break;
        default:
            event.change = Event::Change::Changed;
            break;
        }
        static_cast<Context*>(user)->dispatch(event);
    }

    static void reconnect(pa_mainloop_api* api, pa_time_event* timer, const struct timeval*,
                          void* user) {
        auto* self = static_cast<Context*>(user);
        api->time_free(timer);
        self->reconnectTimer_ = nullptr;
        qCDebug(lcPlatform) << "connecting to the sound server again";
        self->dropContextLocked();
        self->connectLocked();
        self->reconnectDelay_ = std::min(self->reconnectDelay_ * 2, longestReconnectDelay);
    }
};

Context& Context::shared() {
    static Context instance;
    return instance;
}

Context::Context() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ != nullptr) {
        pa_threaded_mainloop_set_name(loop_, "quillmere-pulse");
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }
}

Context::~Context() {
    if (loop_ == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    observers_.clear();
    cancelReconnectLocked();
    dropContextLocked();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

Context::Lock::Lock(Context& context) {
    if (context.loop_ != nullptr && !context.inLoopThread()) {
        held_ = context.loop_;
        pa_threaded_mainloop_lock(held_);
    }
}

Context::Lock::~Lock() {
    if (held_ != nullptr) {
        pa_threaded_mainloop_unlock(held_);
    }
}

bool Context::inLoopThread() const {
    return loop_ != nullptr && pa_threaded_mainloop_in_thread(loop_) != 0;
}

void Context::connectLocked() {
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Quillmere");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.oskel.quillmere");
    context_ =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Quillmere", props);
    pa_proplist_free(props);
    if (context_ == nullptr) {
        return;
    }
    pa_context_set_state_callback(context_, &ContextCallbacks::state, this);
    pa_context_set_subscribe_callback(context_, &ContextCallbacks::subscription, this);
    // A failure here leaves the context in the failed state, which the
    // waiting caller reads; a server is never started on our behalf.
    pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

void Context::noteConnectedLocked() {
    if (failedAttempts_ > 0) {
        qCInfo(lcPlatform) << "connected to the sound server after" << failedAttempts_
                           << "failed attempt(s)";
    } else if (lost_) {
        qCInfo(lcPlatform) << "connected to the sound server again";
    }
    connected_ = true;
    lost_ = false;
    failedAttempts_ = 0;
}

void Context::noteConnectionFailedLocked(int code) {
    const char* why = pa_strerror(code);
    if (connected_) {
        // A server that restarted or crashed; the observers' reconnection
        // (or the next caller) brings the connection back.
        qCWarning(lcPlatform) << "lost the connection to the sound server:" << why;
        connected_ = false;
        lost_ = true;
        return;
    }
    if (failedAttempts_ == 0) {
        qCWarning(lcPlatform) << "cannot connect to the sound server:" << why;
    } else {
        // The same outage, tried again: every 30 s at worst for as long as
        // the server stays away, so not worth a line each.
        qCDebug(lcPlatform) << "cannot connect to the sound server, attempt" << failedAttempts_ + 1
                            << ":" << why;
    }
    ++failedAttempts_;
}

void Context::dropContextLocked() {
    if (context_ == nullptr) {
        return;
    }
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

void Context::scheduleReconnectLocked() {
    if (reconnectTimer_ != nullptr) {
        return;
    }
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    const timeval when = after(reconnectDelay_);
    reconnectTimer_ = api->time_new(api, &when, &ContextCallbacks::reconnect, this);
}

void Context::cancelReconnectLocked() {
    if (reconnectTimer_ != nullptr) {
        pa_threaded_mainloop_get_api(loop_)->time_free(reconnectTimer_);
        reconnectTimer_ = nullptr;
    }
}

void Context::dispatch(const Event& event) {
    // An observer may remove itself or another one while this runs.
    std::vector<int> ids;
    ids.reserve(observers_.size());
    for (const auto& entry : observers_) {
        ids.push_back(entry.first);
    }
    for (int id : ids) {
        const auto it = observers_.find(id);
        if (it != observers_.end() && it->second) {
            it->second(event);
        }
    }
}

Error errorFromCode(int code, Error::Kind kind) {
    if (code == PA_ERR_NOENTITY) {
        kind = Error::Kind::NoSuchEntity;
    }
    return Error{.kind = kind, .code = code, .detail = QString::fromUtf8(pa_strerror(code))};
}

Error Context::lastError(Error::Kind kind) const {
    return errorFromCode(
        context_ != nullptr ? pa_context_errno(context_) : int(PA_ERR_CONNECTIONREFUSED), kind);
}

std::expected<void, Error> Context::waitUntil(const std::function<bool()>& done,
                                              std::chrono::milliseconds timeout) {
    if (inLoopThread()) {
        return std::unexpected(Error{.kind = Error::Kind::WrongThread});
    }
    // Both fields are touched only with the loop lock held: by the timer on
    // the loop thread and by this thread between waits.
    struct Deadline {
        pa_threaded_mainloop* loop;
        bool expired = false;
    } deadline{loop_};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    const timeval when = after(timeout);
    pa_time_event* timer = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
            auto* d = static_cast<Deadline*>(user);
            d->expired = true;
            pa_threaded_mainloop_signal(d->loop, 0);
        },
        &deadline);

    std::expected<void, Error> result;
    while (!done()) {
        if (context_ == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
            result = std::unexpected(lastError(Error::Kind::NoServer));
            break;
        }
        if (deadline.expired) {
            result = std::unexpected(Error{.kind = Error::Kind::TimedOut});
            break;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    api->time_free(timer);
    return result;
}

std::expected<pa_context*, Error> Context::readyContext() {
    if (loop_ == nullptr) {
        return std::unexpected(Error{.kind = Error::Kind::NoServer});
    }
    if (inLoopThread()) {
        return std::unexpected(Error{.kind = Error::Kind::WrongThread});
    }
    if (context_ != nullptr && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
        dropContextLocked();
    }
    if (context_ == nullptr) {
        cancelReconnectLocked();
        connectLocked();
        if (context_ == nullptr) {
            return std::unexpected(lastError(Error::Kind::NoServer));
        }
    }
    auto ready = waitUntil(
        [this] {
            return context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY;
        },
        operationTimeout);
    if (!ready) {
        return std::unexpected(ready.error());
    }
    return context_;
}

std::expected<void, Error> Context::finishOperation(pa_operation* operation, const bool& done) {
    if (operation == nullptr) {
        return std::unexpected(lastError(Error::Kind::Failed));
    }
    auto waited =
        waitUntil([&] { return done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
                  operationTimeout);
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    if (!waited) {
        return waited;
    }
    if (!done) {
        return std::unexpected(lastError(Error::Kind::Failed));
    }
    return {};
}

std::expected<ServerInfo, Error> Context::serverInfo() {
    Lock lock(*this);
    auto context = readyContext();
    if (!context) {
        return std::unexpected(context.error());
    }
    Pending<std::optional<ServerInfo>> pending{.loop = loop_};
    pa_operation* op = pa_context_get_server_info(
        *context,
        [](pa_context*, const pa_server_info* info, void* user) {
            auto* p = static_cast<Pending<std::optional<ServerInfo>>*>(user);
            if (info != nullptr) {
                p->result = ServerInfo{
                    .defaultSinkName = QString::fromUtf8(info->default_sink_name),
                    .defaultSourceName = QString::fromUtf8(info->default_source_name),
                };
            }
            p->done = true;
            pa_threaded_mainloop_signal(p->loop, 0);
        },
        &pending);
    if (auto finished = finishOperation(op, pending.done); !finished) {
        return std::unexpected(finished.error());
    }
    if (!pending.result) {
        return std::unexpected(lastError(Error::Kind::Failed));
    }
    return *pending.result;
}

std::expected<std::vector<SourceInfo>, Error> Context::sources() {
    Lock lock(*this);
    auto context = readyContext();
    if (!context) {
        return std::unexpected(context.error());
    }
    Pending<std::vector<SourceInfo>> pending{.loop = loop_};
    pa_operation* op = pa_context_get_source_info_list(*context, &collectSources, &pending);
    if (auto finished = finishOperation(op, pending.done); !finished) {
        return std::unexpected(finished.error());
    }
    if (pending.failed) {
        return std::unexpected(lastError(Error::Kind::Failed));
    }
    return std::move(pending.result);
}

std::expected<SourceInfo, Error> Context::source(const QString& name) {
    Lock lock(*this);
    auto context = readyContext();
    if (!context) {
        return std::unexpected(context.error());
    }
    Pending<std::vector<SourceInfo>> pending{.loop = loop_};
    const QByteArray utf8 = name.toUtf8();
    pa_operation* op =
        pa_context_get_source_info_by_name(*context, utf8.constData(), &collectSources, &pending);
    if (auto finished = finishOperation(op, pending.done); !finished) {
        return std::unexpected(finished.error());
    }
    if (pending.failed || pending.result.empty()) {
        return std::unexpected(lastError(Error::Kind::NoSuchEntity));
    }
    return pending.result.front();
}

std::expected<SourceInfo, Error> Context::source(std::uint32_t index) {
    Lock lock(*this);
    auto context = readyContext();
    if (!context) {
        return std::unexpected(context.error());
    }
    Pending<std::vector<SourceInfo>> pending{.loop = loop_};
    pa_operation* op =
        pa_context_get_source_info_by_index(*context, index, &collectSources, &pending);
    if (auto finished = finishOperation(op, pending.done); !finished) {
        return std::unexpected(finished.error());
    }
    if (pending.failed || pending.result.empty()) {
        return std::unexpected(lastError(Error::Kind::NoSuchEntity));
    }
    return pending.result.front();
}

std::expected<int, Error> Context::addObserver(Observer observer) {
    Lock lock(*this);
    auto context = readyContext();
    if (!context) {
        return std::unexpected(context.error());
    }
    const int id = nextObserverId_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void Context::removeObserver(int id) {
    Lock lock(*this);
    observers_.erase(id);
    if (observers_.empty()) {
        cancelReconnectLocked();
    }
}

} // namespace PulseAudio
