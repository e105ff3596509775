#include "app/CommandReceiver.h"

#include "app/AppEnvironment.h"
#include "app/MainThreadPost.h"
#include "app/ShellPort.h"
#include "app/SystemPermissions.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaObject>

#include <optional>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcCommands, "quillmere.app.commands")

// How long one turn of the event loop spends on waiting commands.
constexpr qint64 sliceMs = 50;

} // namespace

QStringList CommandReceiver::commandNames() {
    return {QStringLiteral("start"),
            QStringLiteral("stop"),
            QStringLiteral("requestPermission"),
            QStringLiteral("relaunch"),
            QStringLiteral("pin"),
            QStringLiteral("exportHTML"),
            QStringLiteral("selectLang"),
            QStringLiteral("selectMic")};
}

CommandReceiver::CommandReceiver(const AppEnvironment& environment, QObject& target, Hooks hooks,
                                 QObject* parent)
    : QObject(parent), inbox_(new CommandInbox([receiver = QPointer<CommandReceiver>(this)] {
          postToMainThread(receiver, [](CommandReceiver& self) { self.drain(); });
      })),
      target_(&target), hooks_(std::move(hooks)), shell_(environment.shell),
      permissions_(environment.permissions) {}

CommandReceiver::~CommandReceiver() {
    if (listening_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        for (const QString& command : commandNames()) {
            bus.disconnect(QString(), QString(), QString::fromLatin1(interfaceName), command,
                           inbox_, SLOT(onSignal(QDBusMessage)));
        }
    }
    // The bus connection watches its receivers' end with a blocking call to
    // its own thread, which is the inbox's: made from there it would wait
    // for itself for ever. The inbox is unsubscribed, so that watch goes.
    QObject::disconnect(inbox_, &QObject::destroyed, nullptr, nullptr);
    // On its own thread, after a delivery that may be under way there.
    inbox_->deleteLater();
}

bool CommandReceiver::listen() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcCommands) << "no session bus; commands from other programs are not received:"
                              << bus.lastError().message();
        return false;
    }
    // The bus interface object lives on the connection's thread: deliveries
    // to the inbox then happen, and end, there.
    if (QDBusConnectionInterface* busInterface = bus.interface(); busInterface && !listening_) {
        inbox_->moveToThread(busInterface->thread());
    }
    listening_ = true;
    bool all = true;
    for (const QString& command : commandNames()) {
        // No service, path or signature: any sender, any object path, and
        // any arguments, which the inbox sorts out itself.
        if (!bus.connect(QString(), QString(), QString::fromLatin1(interfaceName), command, inbox_,
                         SLOT(onSignal(QDBusMessage)))) {
            qCWarning(lcCommands) << "cannot subscribe to the command" << command
                                  << bus.lastError().message();
            all = false;
        }
    }
    return all;
}

void CommandReceiver::receive(const QString& command, const QVariantList& arguments) {
    inbox_->push({command, CommandInbox::stringArgument(arguments)});
}

void CommandReceiver::drain() {
    QElapsedTimer slice;
    slice.start();
    while (std::optional<CommandInbox::Command> next = inbox_->take()) {
        if (CommandInbox::isSessionCommand(next->name)) {
            heldSession_ = heldSession_ ? CommandInbox::fold(*heldSession_, std::move(*next))
                                        : std::move(next);
        } else if (commandNames().contains(next->name)) {
            if (next->name != QLatin1StringView("pin") &&
                next->name != QLatin1StringView("selectLang")) {
                carryOutHeldSession();
            }
            carryOut(*next);
        }
        if (slice.elapsed() >= sliceMs) {
            // The rest after whatever else waits (a repaint, a method call).
            QMetaObject::invokeMethod(this, &CommandReceiver::drain, Qt::QueuedConnection);
            return;
        }
    }
    carryOutHeldSession();
}

void CommandReceiver::carryOutHeldSession() {
    if (heldSession_) {
        carryOut(*std::exchange(heldSession_, std::nullopt));
    }
}

bool CommandReceiver::hasWaitingCommands() const {
    return !inbox_->isEmpty();
}

void CommandReceiver::carryOut(const CommandInbox::Command& carried) {
    const QString& command = carried.name;
    const std::optional<QString>& object = carried.object;
    if (command == QLatin1String("relaunch")) {
        if (shell_) {
            shell_->relaunch();
        } else {
            qCWarning(lcCommands) << "relaunch asked for, but there is no shell to do it";
        }
        return;
    }
    const bool live = !target_.isNull();
    if (command == QLatin1String("requestPermission")) {
        if (live) {
            hooks_.requestPermission();
        } else if (permissions_) {
            permissions_->requestScreenCapture([](bool) {});
        }
        return;
    }
    if (!live) {
        return;
    }
    if (command == QLatin1String("start")) {
        hooks_.start();
    } else if (command == QLatin1String("stop")) {
        hooks_.stop();
    } else if (command == QLatin1String("pin")) {
        hooks_.togglePin();
    } else if (command == QLatin1String("exportHTML")) {
        hooks_.exportHTML();
    } else if (command == QLatin1String("selectLang")) {
        hooks_.selectLanguage(object);
    } else if (command == QLatin1String("selectMic")) {
        if (carried.stopped) {
            // The stop first: the microphone's choice waits for the device
            // list, and whatever runs meanwhile is stopped already.
            hooks_.stop();
        }
        hooks_.selectMicrophone(object, !carried.stopped);
    }
}
