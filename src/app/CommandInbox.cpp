/*
 * Queues commands from the bus and folds each new one into those waiting, so that a burst leaves
 * at most one entry per name. onSignal() turns a message into a command for push(), and take()
 * hands out the oldest. Both share awake_: push() raises it and take() lowers it on finding the
 * queue empty, so one wake covers a burst.
 */
#include "app/CommandInbox.h"

#include <QDBusMessage>

#include <algorithm>

namespace {

using Command = CommandInbox::Command;

bool named(const Command& command, QLatin1StringView name) {
    return command.name == name;
}

} // namespace

CommandInbox::CommandInbox(std::function<void()> wake) : wake_(std::move(wake)) {}

std::optional<QString> CommandInbox::stringArgument(const QVariantList& arguments) {
    if (arguments.isEmpty() || arguments.first().typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return arguments.first().toString();
}

bool CommandInbox::isSessionCommand(const QString& name) {
    return name == QLatin1StringView("start") || name == QLatin1StringView("stop") ||
           name == QLatin1StringView("selectMic");
}

// selectMic A and then stop give selectMic A with `stopped` set; a start folded into that gives
// selectMic A with it cleared.
Command CommandInbox::fold(const Command& earlier, Command later) {
    if (named(later, QLatin1StringView("selectMic")) ||
        !named(earlier, QLatin1StringView("selectMic"))) {
        return later;
    }
    // The device chosen earlier stays chosen; the later says whether it
    // records.
    return {.name = earlier.name,
            .object = earlier.object,
            .stopped = named(later, QLatin1StringView("stop"))};
}

void CommandInbox::onSignal(const QDBusMessage& message) {
    push({message.member(), stringArgument(message.arguments())});
}

void CommandInbox::push(Command command) {
    // The oversized text is dropped, but the object stays present, as an empty string.
    if (command.object && command.object->size() > objectLimit) {
        command.object = QString();
    }
    bool wake = false;
    {
        const std::scoped_lock lock(mutex_);
        const auto same = [&](const Command& waiting) { return waiting.name == command.name; };
        if (named(command, QLatin1StringView("pin"))) {
            // Two toggles of the panel leave it as it was.
            if (const auto found = std::find_if(waiting_.begin(), waiting_.end(), same);
                found != waiting_.end()) {
                waiting_.erase(found);
                return;
            }
        } else if (named(command, QLatin1StringView("selectLang"))) {
            std::erase_if(waiting_, same);
        } else if (isSessionCommand(command.name)) {
            // Comes last, after what waited: the state it leaves is the one
            // the last of them asked for. At most one waits.
            if (const auto waiting =
                    std::find_if(waiting_.begin(), waiting_.end(),
                                 [](const Command& c) { return isSessionCommand(c.name); });
                waiting != waiting_.end()) {
                command = fold(*waiting, std::move(command));
                waiting_.erase(waiting);
            }
        } else if (std::any_of(waiting_.begin(), waiting_.end(), same)) {
            return;
        }
        waiting_.push_back(std::move(command));
        // If awake_ is still up, the taker has yet to find the queue empty, so its next take()
        // meets this command without another wake.
        wake = !awake_;
        awake_ = true;
    }
    // Called with the mutex released, so a wake that goes straight to take() cannot deadlock.
    if (wake && wake_) {
        wake_();
    }
}

std::optional<Command> CommandInbox::take() {
    const std::scoped_lock lock(mutex_);
    if (waiting_.empty()) {
        // Lowered under the lock that saw the queue empty, so a push just after it wakes again.
        awake_ = false;
        return std::nullopt;
    }
    Command next = std::move(waiting_.front());
    waiting_.pop_front();
    return next;
}

bool CommandInbox::isEmpty() const {
    const std::scoped_lock lock(mutex_);
    return waiting_.empty();
}
