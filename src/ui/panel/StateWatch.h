#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class AppState;

// Tells a view helper that something it may show has changed: any field of
// the state, or the number of lines, cards or saved sessions. It calls back
// at once, and once more on the next turn of the event loop, because the
// state's task handles (a running export, a model download) have no signal
// of their own: they are set or cleared next to a field that has one, in
// either order, and are settled by that next turn.
class StateWatch final : public QObject {
    Q_OBJECT

public:
    StateWatch(AppState& state, std::function<void()> onChange, QObject* parent = nullptr);

private:
    Q_SLOT void touched();

    std::function<void()> onChange_;
    bool settlePending_ = false;
};
