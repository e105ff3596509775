#pragma once

#include "app/CommandInbox.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

struct AppEnvironment;
class ShellPort;
class SystemPermissions;

// The commands other programs send: D-Bus signals on the session bus with the
// interface "com.oskel.quillmere", the command as the member and one optional
// string argument, e.g.
//   dbus-send --session --type=signal / com.oskel.quillmere.selectLang string:en
// Signals from any object path and any sender on the bus are obeyed; the
// session bus only admits the user's own processes. No command answers.
//
// Each command's work runs on the main thread after the delivery returns,
// holding the program's state (the target of its hooks) weakly: a command
// that arrives once the target is gone does nothing, except relaunch (which
// needs no state) and the permission request (asked all the same, just not
// logged). Commands wait in an inbox
// that folds a burst (CommandInbox), and the main thread works through them
// a slice at a time, so a burst never keeps it from painting or from a
// start, stop or show that comes after. Starts, stops and microphone
// choices taken while the burst lasts come down to the last of them
// (CommandInbox::fold), carried out once it is worked through: a stop is
// the last word, and the microphone chosen before it is still the source.
class CommandReceiver final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* interfaceName = "com.oskel.quillmere";
    // In the order the program subscribes to them.
    static QStringList commandNames();

    // What the commands do with the program's state, each only while the
    // target lives.
    struct Hooks {
        std::function<void()> start;
        std::function<void()> stop;
        std::function<void()> togglePin;
        std::function<void()> exportHTML;
        // The command's object as it came (selectLang, selectMic).
        std::function<void(const std::optional<QString>&)> selectLanguage;
        // The microphone becomes the source; a session starts on it only
        // when `start` is true.
        std::function<void(const std::optional<QString>&, bool start)> selectMicrophone;
        // Asks for the screen-capture permission and logs the answer.
        std::function<void()> requestPermission;
    };

    // The shell and the permissions come from `environment`.
    CommandReceiver(const AppEnvironment& environment, QObject& target, Hooks hooks,
                    QObject* parent = nullptr);
    ~CommandReceiver() override;

    // Subscribes to every command on the session bus; false (with a
    // warning) when there is no session bus or a subscription failed.
    bool listen();

    // Carries out one command as if it had arrived; `arguments` are the
    // signal's. Unknown commands are ignored.
    void receive(const QString& command, const QVariantList& arguments);

    // Whether commands wait for the main thread; none once a burst has been
    // worked through.
    bool hasWaitingCommands() const;

private:
    // Carries out waiting commands for a slice of time, then lets the
    // event loop run before the next slice.
    void drain();
    void carryOut(const CommandInbox::Command& command);
    void carryOutHeldSession();

    // Lives on the bus connection's thread once listening; deleted there.
    CommandInbox* inbox_;
    // The start, stop or microphone choice taken from the inbox, not
    // carried out yet: it waits until the inbox is empty, so that one taken
    // after it folds into it. Pins and languages, which mean the same with
    // a session or without, go past it; any other command finds it carried
    // out first.
    std::optional<CommandInbox::Command> heldSession_;
    bool listening_ = false;
    QPointer<QObject> target_;
    const Hooks hooks_;
    std::shared_ptr<ShellPort> shell_;
    std::shared_ptr<SystemPermissions> permissions_;
};
