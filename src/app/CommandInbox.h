#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class QDBusMessage;

// The commands that came from the bus and wait for the main thread, with a
// burst folded as it arrives: pins toggle the panel, so two of them cancel;
// of several language choices the last wins; an export, a permission
// request or a relaunch already waiting is not asked twice. A microphone
// choice is a start with a device: with the starts and stops waiting it
// comes down to the last of them (fold()), so a start that a stop undoes
// before either was carried out records nothing, while the microphone
// chosen is kept. Whatever the burst, what waits stays small and each
// object is short.
//
// It takes the bus's signals on the bus connection's own thread
// (CommandReceiver moves it there): the message, and the megabytes it may
// carry, is let go on that thread. Let go on another, libdbus re-enables
// the connection's read notifier from there once it is under its
// live-message limit again, which Qt refuses ("QSocketNotifier: ... from
// another thread"), and the program hears the bus no more.
//
// push() and take() are safe from any thread.
class CommandInbox final : public QObject {
    Q_OBJECT

public:
    struct Command {
        QString name;
        std::optional<QString> object{};
        // A selectMic that a stop came after: its microphone becomes the
        // source, and no session runs.
        bool stopped = false;
        bool operator==(const Command&) const = default;
    };

    // No language code or device id is longer; a longer object stands for
    // none of them.
    static constexpr qsizetype objectLimit = 1024;

    // A command's object: its first argument when that is a D-Bus string.
    static std::optional<QString> stringArgument(const QVariantList& arguments);
    // start, stop or selectMic: of several, the last one decides whether a
    // session runs.
    static bool isSessionCommand(const QString& name);
    // The one session command that leaves what `earlier` and then `later`
    // leave: the later decides whether a session runs, on the microphone
    // of the last selectMic among them when there was one.
    static Command fold(const Command& earlier, Command later);

    // `wake` is called, on the pushing thread, when a command arrives while
    // nobody is taking them.
    explicit CommandInbox(std::function<void()> wake);

    void push(Command command);
    // The oldest command; none when all are taken (and then the next push
    // wakes again).
    std::optional<Command> take();
    bool isEmpty() const;

public Q_SLOTS:
    void onSignal(const QDBusMessage& message);

private:
    const std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::deque<Command> waiting_;
    bool awake_ = false;
};
