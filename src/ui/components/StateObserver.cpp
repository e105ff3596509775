/*
 * Moves an observer from one application state to the next, cutting the old connections before the
 * new ones are made.
 */
#include "ui/components/StateObserver.h"

#include "app/AppState.h"

bool switchState(QPointer<AppState>& current, AppState* next, QObject* receiver) {
    if (current == next) {
        return false;
    }
    if (current) {
        QObject::disconnect(current, nullptr, receiver, nullptr);
        // The parts the state owns (its controllers) leave with it.
        for (QObject* part : current->findChildren<QObject*>(Qt::FindDirectChildrenOnly)) {
            QObject::disconnect(part, nullptr, receiver, nullptr);
        }
    }
    current = next;
    return true;
}

StateObserver::StateObserver(QObject* parent) : QObject(parent) {}

StateObserver::~StateObserver() = default;

bool StateObserver::observe(AppState* next) {
    if (!switchState(state_, next, this)) {
        return false;
    }
    // Goes before follow() runs, so helpers parented to the old scope are gone and the new state's
    // helpers get a fresh one.
    delete scope_;
    scope_ = nullptr;
    if (state_) {
        scope_ = new QObject(this);
        follow(*state_);
    }
    return true;
}
