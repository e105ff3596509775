/*
 * Finds at run time each parameterless signal ending in "Changed" on the state and on the parts it
 * hands out, and connects them all to one slot. That slot calls back at once and once more when
 * the event loop comes round.
 */
#include "ui/panel/StateWatch.h"

#include "app/AppState.h"
#include "app/ExportController.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/WindowController.h"

#include <QMetaMethod>
#include <QTimer>

StateWatch::StateWatch(AppState& state, std::function<void()> onChange, QObject* parent)
    : QObject(parent), onChange_(std::move(onChange)) {
    // The slot is looked up by its text, so touched() has to keep this name and stay a Q_SLOT, or
    // the index is -1 and no connection is made.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("touched()"));
    const auto watchAll = [this, &slot](QObject* source) {
        const QMetaObject* meta = source->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0 &&
                method.name().endsWith("Changed")) {
                connect(source, method, this, slot);
            }
        }
    };
    watchAll(&state);
    // The parts the state owns tell their own changes.
    watchAll(state.update());
    watchAll(state.offlineModel());
    watchAll(state.ollama());
    watchAll(state.windows());
    watchAll(state.exports());
    watchAll(state.transcriptModel());
    watchAll(state.termsModel());
    watchAll(state.historyModel());
}

void StateWatch::touched() {
    onChange_();
    // Three signals in one turn give three immediate calls but share one settling call.
    if (settlePending_) {
        return;
    }
    settlePending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the callback, so a change made inside it can ask for another settling
        // turn.
        settlePending_ = false;
        onChange_();
    });
}
