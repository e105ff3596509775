#pragma once

#include "app/AppState.h"
#include "app/ShellPort.h"
#include "ui/panel/PanelController.h"

#include <QCoreApplication>
#include <QPointer>

// What a panel window hands its panel: the state's parts the panel shows,
// and the program's restart and quit, which go through the shell (or, with
// no shell, the application).
inline PanelController::Parts panelPartsOf(AppState& state) {
    const QPointer<AppState> held(&state);
    return {
        .session = state.session(),
        .live = state.live(),
        .editing = state.editing(),
        .backends = state.backends(),
        .domain = state.domain(),
        .history = state.history(),
        .exports = state.exports(),
        .windows = state.windows(),
        .update = state.update(),
        .offlineModel = state.offlineModel(),
        .ollama = state.ollama(),
        .languageModel = state.languageModel(),
        .audioCapture = state.audioCapture(),
        .login = state.login(),
        .desktop = state.desktop(),
        .relaunch =
            [held] {
                if (held && held->environment().shell) {
                    held->environment().shell->relaunch();
                }
            },
        .quit =
            [held] {
                if (!held) {
                    return;
                }
                held->handleTermination();
                if (const auto& shell = held->environment().shell) {
                    shell->quit();
                } else {
                    QCoreApplication::quit();
                }
            },
    };
}
