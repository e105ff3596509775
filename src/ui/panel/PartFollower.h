#pragma once

#include <QObject>

#include <utility>

// What the panel's view models have in common: they keep nothing of their
// own but what they last showed, follow the parts they were made with, and
// tell the view only when what they show has really changed, so that
// bindings are not re-evaluated on every touch of a part.
class PartFollower : public QObject {
    Q_OBJECT

public:
    ~PartFollower() override;

    // What the model shows has changed; the view reads it again.
    Q_SIGNAL void changed();

protected:
    explicit PartFollower(QObject* parent = nullptr);

    // Reads what to show afresh and hands it to publish.
    virtual void refresh() = 0;

    // Refreshes whenever one of `changes` of `part` fires; a part the model
    // was not given is skipped.
    template <typename Part, typename... Signals>
    void refreshOn(const Part* part, Signals... changes) {
        if (part) {
            (connect(part, changes, this, [this] { refresh(); }), ...);
        }
    }

    template <typename Shown> void publish(Shown& shown, Shown next) {
        if (next == shown) {
            return;
        }
        shown = std::move(next);
        Q_EMIT changed();
    }
};
