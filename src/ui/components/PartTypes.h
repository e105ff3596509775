/*
 * Registers the application state's C++ classes with QML from outside, so their own headers need
 * no QML macros for it. Each struct is an empty carrier: QML_FOREIGN names the class registered in
 * its place, QML_NAMED_ELEMENT the name views use for it, and QML_UNCREATABLE the message shown
 * when QML tries to make one. The properties, signals and methods a view reaches come from the
 * foreign class itself, so a change to them needs no edit here.
 */
#pragma once

// The application state's parts as QML sees them, by name, so that a view
// can declare the one part it shows (`required property HistoryController
// history`) and be handed it by the window that hosts it. The program makes
// every part; QML never does.

#include "app/AudioCapture.h"
#include "app/BackendSettings.h"
#include "app/ConnectionTests.h"
#include "app/DesktopLinks.h"
#include "app/DomainSettings.h"
#include "app/ExportController.h"
#include "app/HistoryController.h"
#include "app/LanguageModel.h"
#include "app/LineEditing.h"
#include "app/LiveIntake.h"
#include "app/LoginSwitch.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"

#include <QtQml/qqmlregistration.h>

// The name is spelled out because a plain QML_ELEMENT would name the type after the struct it
// stands in, which would make it HistoryControllerForeign in QML.
struct HistoryControllerForeign {
    // Gives the struct the static meta-object in which the QML_ macros leave their entries;
    // without it there would be nothing for the type registration to read.
    Q_GADGET
    QML_FOREIGN(HistoryController)
    QML_NAMED_ELEMENT(HistoryController)
    QML_UNCREATABLE("The history is a part of the application state")
};

// Uncreatable bars only `ExportController {}` in QML; the name still works as the type of a
// property.
struct ExportControllerForeign {
    Q_GADGET
    QML_FOREIGN(ExportController)
    QML_NAMED_ELEMENT(ExportController)
    QML_UNCREATABLE("The exports are a part of the application state")
};

struct DomainSettingsForeign {
    Q_GADGET
    QML_FOREIGN(DomainSettings)
    QML_NAMED_ELEMENT(DomainSettings)
    QML_UNCREATABLE("The term list and scene are a part of the application state")
};

// The registration needs the foreign class's meta-object, so its header is included above; a
// forward declaration would not be enough.
struct OllamaControllerForeign {
    Q_GADGET
    QML_FOREIGN(OllamaController)
    QML_NAMED_ELEMENT(OllamaController)
    QML_UNCREATABLE("The Ollama status is a part of the application state")
};

struct WindowControllerForeign {
    Q_GADGET
    QML_FOREIGN(WindowController)
    QML_NAMED_ELEMENT(WindowController)
    QML_UNCREATABLE("The windows are a part of the application state")
};

struct BackendSettingsForeign {
    Q_GADGET
    QML_FOREIGN(BackendSettings)
    QML_NAMED_ELEMENT(BackendSettings)
    QML_UNCREATABLE("The back ends are a part of the application state")
};

struct ConnectionTestsForeign {
    Q_GADGET
    QML_FOREIGN(ConnectionTests)
    QML_NAMED_ELEMENT(ConnectionTests)
    QML_UNCREATABLE("The connection tests are a part of the application state")
};

// Views refer to the part by the name given in QML_NAMED_ELEMENT, so renaming it means changing
// every view that declares such a property.
struct UpdateControllerForeign {
    Q_GADGET
    QML_FOREIGN(UpdateController)
    QML_NAMED_ELEMENT(UpdateController)
    QML_UNCREATABLE("The program's updates are a part of the application state")
};

struct LineEditingForeign {
    Q_GADGET
    QML_FOREIGN(LineEditing)
    QML_NAMED_ELEMENT(LineEditing)
    QML_UNCREATABLE("The editing of lines is a part of the application state")
};

struct LoginSwitchForeign {
    Q_GADGET
    QML_FOREIGN(LoginSwitch)
    QML_NAMED_ELEMENT(LoginSwitch)
    QML_UNCREATABLE("The login switch is a part of the application state")
};

struct DesktopLinksForeign {
    Q_GADGET
    QML_FOREIGN(DesktopLinks)
    QML_NAMED_ELEMENT(DesktopLinks)
    QML_UNCREATABLE("The desktop's opener is a part of the application state")
};

struct LiveIntakeForeign {
    Q_GADGET
    QML_FOREIGN(LiveIntake)
    QML_NAMED_ELEMENT(LiveIntake)
    QML_UNCREATABLE("The live intake is a part of the application state")
};

struct LanguageModelForeign {
    Q_GADGET
    QML_FOREIGN(LanguageModel)
    QML_NAMED_ELEMENT(LanguageModel)
    QML_UNCREATABLE("The language model is a part of the application state")
};

struct OfflineModelControllerForeign {
    Q_GADGET
    QML_FOREIGN(OfflineModelController)
    QML_NAMED_ELEMENT(OfflineModelController)
    QML_UNCREATABLE("The offline model is a part of the application state")
};

struct AudioCaptureForeign {
    Q_GADGET
    QML_FOREIGN(AudioCapture)
    QML_NAMED_ELEMENT(AudioCapture)
    QML_UNCREATABLE("The sound capture is a part of the application state")
};
