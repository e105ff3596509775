/*
 * Carries one request, ShowPanel, from a later launch to the instance that owns the bus name. The
 * asking side blocks its thread and retries while the other end is still starting; the answering
 * side exports an object whose slot runs a callback. Both use the same object path, and the
 * interface name in the class info has to match the one the call is made with.
 */
#include "ui/shell/RunningInstance.h"

#include "ui/shell/ProgramStart.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcInstance, "quillmere.ui.shell.instance")

} // namespace

namespace RunningInstance {

bool askToShowPanel(QDBusConnection bus, std::chrono::milliseconds timeout) {
    if (!bus.isConnected()) {
        return false;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(ProgramStart::busName), QString::fromLatin1(objectPath),
        QString::fromLatin1(interfaceName), QStringLiteral("ShowPanel"));
    const QDeadlineTimer deadline(timeout);
    while (true) {
        // Each call gets only the time left, so the retries share one timeout; the floor of 1
        // keeps the value positive once that has run out.
        const QDBusMessage reply =
            bus.call(call, QDBus::Block, int(std::max<qint64>(deadline.remainingTime(), 1)));
        if (reply.type() == QDBusMessage::ReplyMessage) {
            return true;
        }
        // An instance still starting owns the name before it answers on it.
        const QDBusError::ErrorType error = QDBusError(reply).type();
        const bool starting = error == QDBusError::UnknownObject ||
                              error == QDBusError::UnknownMethod ||
                              error == QDBusError::UnknownInterface;
        // Any other error ends the wait at once, as when nobody owns the name.
        if (!starting || deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(100);
    }
}

} // namespace RunningInstance

RunningInstanceService::RunningInstanceService(std::function<void()> showPanel, QObject* parent)
    : QObject(parent), showPanel_(std::move(showPanel)) {}

bool RunningInstanceService::registerOn(QDBusConnection bus) {
    // Only slots marked scriptable are exported, so ShowPanel needs its Q_SCRIPTABLE mark to be
    // reachable.
    if (!bus.registerObject(QString::fromLatin1(RunningInstance::objectPath), this,
                            QDBusConnection::ExportScriptableSlots)) {
        qCWarning(lcInstance) << "a later launch cannot reach this instance:"
                              << bus.lastError().message();
        return false;
    }
    return true;
}

void RunningInstanceService::ShowPanel() {
    if (showPanel_) {
        showPanel_();
    }
}
