#pragma once

#include <QObject>
#include <QPointer>

// Hands `owner` a new part to show: it lets go of every connection it had
// to the part it leaves, points `slot` at `next`, and lets `follow`
// connect to the new one when there is one. False, with nothing done, when
// `next` is the part already, so the caller announces only a real change.
template <typename Part, typename Follow>
bool rebindPart(QObject* owner, QPointer<Part>& slot, Part* next, Follow&& follow) {
    if (slot == next) {
        return false;
    }
    if (slot) {
        QObject::disconnect(slot, nullptr, owner, nullptr);
    }
    slot = next;
    if (slot) {
        follow(slot.data());
    }
    return true;
}

template <typename Part> bool rebindPart(QObject* owner, QPointer<Part>& slot, Part* next) {
    return rebindPart(owner, slot, next, [](Part*) {});
}
