#include "app/CommandReceiver.h"

#include "app/AppState.h"
#include "app/ExportController.h"
#include "app/ShellPort.h"
#include "app/SystemPermissions.h"
#include "app/WindowController.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QMetaObject>

namespace {

Q_LOGGING_CATEGORY(lcCommands, "quillmere.app.commands")

} // namespace

QStringList CommandReceiver::commandNames() {
    return {QStringLiteral("start"),  QStringLiteral("stop"),       QStringLiteral("requestPermission"),
            QStringLiteral("relaunch"), QStringLiteral("pin"),      QStringLiteral("exportHTML"),
            QStringLiteral("selectLang"), QStringLiteral("selectMic")};
}

CommandReceiver::CommandReceiver(AppState& state, QObject* parent)
    : QObject(parent),
      state_(&state),
      shell_(state.environment().shell),
      permissions_(state.environment().permissions) {}

bool CommandReceiver::listen() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcCommands) << "no session bus; commands from other programs are not received:"
                              << bus.lastError().message();
        return false;
    }
    bool all = true;
    for (const QString& command : commandNames()) {
        // No service, path or signature: any sender, any object path, and
        // any arguments, which the handler sorts out itself.
        if (!bus.connect(QString(), QString(), QString::fromLatin1(interfaceName), command, this,
                         SLOT(onSignal(QDBusMessage)))) {
            qCWarning(lcCommands) << "cannot subscribe to the command" << command << bus.lastError().message();
            all = false;
        }
    }
    return all;
}

void CommandReceiver::onSignal(const QDBusMessage& message) {
    receive(message.member(), message.arguments());
}

std::optional<QString> CommandReceiver::stringArgument(const QVariantList& arguments) {
    if (arguments.isEmpty() || arguments.first().typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return arguments.first().toString();
}

void CommandReceiver::receive(const QString& command, const QVariantList& arguments) {
    if (!commandNames().contains(command)) {
        return;
    }
    if (command == QLatin1String("relaunch")) {
        if (shell_) {
            shell_->relaunch();
        } else {
            qCWarning(lcCommands) << "relaunch asked for, but there is no shell to do it";
        }
        return;
    }
    const std::optional<QString> object = stringArgument(arguments);
    QMetaObject::invokeMethod(
        this,
        [this, command, object] {
            AppState* state = state_.data();
            if (command == QLatin1String("requestPermission")) {
                if (state) {
                    (void)state->requestPermissionCommand();
                } else if (permissions_) {
                    permissions_->requestScreenCapture([](bool) {});
                }
                return;
            }
            if (!state) {
                return;
            }
            if (command == QLatin1String("start")) {
                (void)state->start();
            } else if (command == QLatin1String("stop")) {
                state->stop();
            } else if (command == QLatin1String("pin")) {
                state->windows()->toggleDetachedWindow();
            } else if (command == QLatin1String("exportHTML")) {
                state->exports()->exportStructuredHTML();
            } else if (command == QLatin1String("selectLang")) {
                // Matched exactly; anything else, or no string, means automatic.
                state->setLanguage(AppState::audioLanguageFromRaw(object.value_or(QString())));
            } else if (command == QLatin1String("selectMic")) {
                (void)state->selectMicrophoneCommand(object);
            }
        },
        Qt::QueuedConnection);
}
