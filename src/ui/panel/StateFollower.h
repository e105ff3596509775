#pragma once

#include "ui/components/StateObserver.h"

#include <utility>

// What the panel's view models have in common: they keep nothing of their
// own but what they last showed, follow the state they are attached to, and
// tell the view only when what they show has really changed, so that bindings
// are not re-evaluated on every touch of the state.
class StateFollower : public StateObserver {
    Q_OBJECT

public:
    explicit StateFollower(QObject* parent = nullptr);
    ~StateFollower() override;

    // Follows state from now on (none: shows the empty look).
    void attach(AppState* state);

protected:
    // Reads what to show afresh and hands it to publish.
    virtual void refresh() = 0;

    // Connects, through refreshOn, the change signal of everything refresh()
    // reads.
    virtual void watch(AppState& state) = 0;

    // Refreshes whenever one of `changes` of `sender` fires, for as long as
    // the current state is followed.
    template <typename Sender, typename... Signals>
    void refreshOn(const Sender* sender, Signals... changes) {
        (connect(sender, changes, followScope(), [this] { refresh(); }), ...);
    }

    template <typename Shown>
    void publish(Shown& shown, Shown next) {
        if (next == shown) {
            return;
        }
        shown = std::move(next);
        Q_EMIT changed();
    }

private:
    void follow(AppState& state) final { watch(state); }
};
