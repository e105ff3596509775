/*
 * Gathers the parts a panel shows into one struct and adds the two callbacks, restart and quit,
 * that the panel can run later.
 */
#include "ui/shell/PanelParts.h"

#include "app/AudioCapture.h"
#include "app/BackendSettings.h"
#include "app/DesktopLinks.h"
#include "app/DomainSettings.h"
#include "app/ExportController.h"
#include "app/HistoryController.h"
#include "app/LanguageModel.h"
#include "app/LineEditing.h"
#include "app/LiveIntake.h"
#include "app/LiveSession.h"
#include "app/LoginSwitch.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/ShellPort.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"

#include <QCoreApplication>

PanelController::Parts panelPartsOf(const ViewParts& parts, ShellPort* shell) {
    return {
        .session = parts.session,
        .live = parts.live,
        .editing = parts.editing,
        .backends = parts.backends,
        .domain = parts.domain,
        .history = parts.history,
        .exports = parts.exports,
        .windows = parts.windows,
        .update = parts.update,
        .offlineModel = parts.offlineModel,
        .ollama = parts.ollama,
        .languageModel = parts.languageModel,
        .audioCapture = parts.audioCapture,
        .login = parts.login,
        .desktop = parts.desktop,
        .relaunch =
            [shell] {
                // With no shell a restart request does nothing; only quit has another way out.
                if (shell) {
                    shell->relaunch();
                }
            },
        .quit =
            [terminate = parts.terminate, shell] {
                // `terminate` is held by copy, since `parts` is only a reference and may be gone
                // when the panel quits. It runs before either quit call, so its work comes ahead
                // of the application being told to leave.
                if (terminate) {
                    terminate();
                }
                if (shell) {
                    shell->quit();
                } else {
                    QCoreApplication::quit();
                }
            },
    };
}
