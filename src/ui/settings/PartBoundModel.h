#pragma once

#include "ui/settings/ChoiceMenuRow.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

// A settings model that keeps nothing of the parts it shows: it reads them
// on demand, so all it needs is to tell its view to read again (`changed`)
// whenever one of them changes. Each part is a property of its own, handed
// over by the view that hosts the model; a model given a new part lets go
// of what it followed on the one it leaves.
class PartBoundModel : public QObject {
    Q_OBJECT

public:
    ~PartBoundModel() override;

    // What the model shows may have changed; the view reads it again.
    Q_SIGNAL void changed();

protected:
    explicit PartBoundModel(QObject* parent = nullptr);

    // Points `slot` at `next` and follows the parts afresh; false, with
    // nothing done, when `next` is the part already. The caller tells its
    // view the part changed.
    template <typename Part> bool replacePart(QPointer<Part>& slot, Part* next) {
        if (slot == next) {
            return false;
        }
        slot = next;
        refollow();
        return true;
    }

    // Connects the change signals of every part set now, each through
    // changeOn (parts not set are skipped).
    virtual void follow() = 0;

    // Tells the view to read again whenever one of `changes` of `part`
    // fires, for as long as the parts stay as they are.
    template <typename Part, typename... Signals>
    void changeOn(const Part* part, Signals... changes) {
        if (part) {
            (connect(part, changes, scope_, [this] { Q_EMIT changed(); }), ...);
        }
    }

    // A chooser's menu, owned by the model and built from the parts' rows
    // each time it opens, so it never shows a stale list; `rows` gives none
    // while a part it reads is missing.
    MenuSource* choiceMenu(std::function<std::vector<ChoiceMenuRow>()> rows,
                           std::function<void(const QString&)> select);

private:
    void refollow();

    // Lives while the parts stay as they are; the connections whose context
    // it is go with it.
    QObject* scope_ = nullptr;
};
