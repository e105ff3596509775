#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <vector>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;
struct pa_time_event;

// The process's one connection to the sound server (PulseAudio, or PipeWire
// through pipewire-pulse): a threaded main loop and a context on it. The
// device list and both captures go through it.
//
// Threads. PulseAudio runs its callbacks on the loop's own thread with the
// loop lock held. The blocking functions below take that lock, start an
// operation and wait for its callback, so they may be called from any thread
// except the loop's own (there they fail with WrongThread). Every wait is
// bounded: a hung server costs a few seconds, never a hang.
//
// The connection is made on first use. A connection that failed is made
// afresh by the next blocking call, and, while anyone observes events, in the
// background too, with a pause that doubles up to 30 s.
namespace PulseAudio {

struct Error {
    enum class Kind {
        NoServer,     // no sound server to connect to, or the connection broke
        NoSuchEntity, // the device (or its monitor) does not exist
        Failed,       // the server refused an operation or killed a stream
        TimedOut,     // the server did not answer in time
        WrongThread,  // a blocking call from the loop's own thread (a bug)
    };
    Kind kind = Kind::Failed;
    int code = 0;     // PulseAudio's error number, 0 when there is none
    QString detail{}; // PulseAudio's own text for the error

    QString description() const;
};

// PulseAudio's error number as an Error: NoSuchEntity when PulseAudio says
// so, the given kind otherwise.
Error errorFromCode(int code, Error::Kind kind);

struct SampleSpec {
    int rate = 0;
    int channels = 0;

    bool operator==(const SampleSpec&) const = default;
};

struct SourceInfo {
    std::uint32_t index = 0;
    QString name{};        // persistent across reconnection of the device
    QString description{}; // the human-readable name
    SampleSpec spec{};
    bool isMonitor = false; // the monitor of a sink: what that sink plays

    bool operator==(const SourceInfo&) const = default;
};

struct ServerInfo {
    QString defaultSinkName{};
    QString defaultSourceName{};
};

// One subscription event. Facility and change mirror PulseAudio's; index is
// the device's index (PA_INVALID_INDEX for server events).
struct Event {
    enum class Facility { Server, Sink, Source, Other };
    enum class Change { New, Changed, Removed };
    Facility facility = Facility::Other;
    Change change = Change::Changed;
    std::uint32_t index = 0;
};

class Context {
public:
    static Context& shared();

    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Blocking queries; never from the loop thread.
    std::expected<ServerInfo, Error> serverInfo();
    std::expected<std::vector<SourceInfo>, Error> sources();
    std::expected<SourceInfo, Error> source(const QString& name);
    std::expected<SourceInfo, Error> source(std::uint32_t index);

    // Observers receive subscription events on the loop thread with the loop
    // locked: they must return quickly and must not call the blocking
    // functions (hand work to another thread instead). Adding connects when
    // needed (blocking, never from the loop thread). After removeObserver
    // returns the observer is not running and never runs again.
    using Observer = std::function<void(const Event&)>;
    std::expected<int, Error> addObserver(Observer observer);
    void removeObserver(int id);

    // ---- For the record stream in this module ----

    // Holds the loop lock; does nothing on the loop thread, which holds it
    // already while it runs a callback.
    class Lock {
    public:
        explicit Lock(Context& context);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* held_ = nullptr;
    };

    bool inLoopThread() const;
    pa_threaded_mainloop* mainloop() const { return loop_; }

    // With the lock held, off the loop thread: the ready context, connecting
    // first when there is none or the last one failed.
    std::expected<pa_context*, Error> readyContext();

    // With the lock held, off the loop thread: waits on the loop's signal
    // until `done` returns true, the context fails or `timeout` passes.
    // Returns the error that ended the wait, if any.
    std::expected<void, Error> waitUntil(const std::function<bool()>& done,
                                         std::chrono::milliseconds timeout);

    // With the lock held, off the loop thread: waits until the operation's
    // callback set `done` (the callback signals the loop), then releases the
    // operation. A null operation is the server's refusal.
    std::expected<void, Error> finishOperation(pa_operation* operation, const bool& done);

    // The context's last error, as NoSuchEntity when PulseAudio says so and
    // as the given kind otherwise.
    Error lastError(Error::Kind kind) const;

    static constexpr std::chrono::milliseconds operationTimeout{5000};

private:
    Context();

    friend struct ContextCallbacks;

    void connectLocked();
    void dropContextLocked();
    void scheduleReconnectLocked();
    void cancelReconnectLocked();
    void dispatch(const Event& event);
    // The system-log side of the connection's life: a lost connection, the
    // first failed attempt of an outage and the return are logged; the
    // attempts in between only at debug level.
    void noteConnectedLocked();
    void noteConnectionFailedLocked(int code);

    pa_threaded_mainloop* loop_ = nullptr;
    // Everything below is touched only with the loop lock held.
    pa_context* context_ = nullptr;
    pa_time_event* reconnectTimer_ = nullptr;
    std::chrono::milliseconds reconnectDelay_{1000};
    std::map<int, Observer> observers_;
    int nextObserverId_ = 1;
    bool connected_ = false; // the last context reached the ready state and has not failed since
    bool lost_ = false;      // a ready connection failed and none has been ready since
    int failedAttempts_ = 0; // connection attempts failed since the last ready one
};

} // namespace PulseAudio
