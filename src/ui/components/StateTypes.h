#pragma once

// The application state's types as QML sees them: the state itself (its enums
// read as AppState.Running, AppState.Floating, ...) and its value records
// (its list models need no registration of their own). Views receive the one
// state as a `state` property from the window that hosts them; QML never
// makes one.

#include "app/AppState.h"

#include <QtQml/qqmlregistration.h>

struct AppStateFieldsForeign {
    Q_GADGET
    QML_FOREIGN(AppStateFields)
    QML_NAMED_ELEMENT(AppStateFields)
    QML_UNCREATABLE("The application state is made by the program")
};

// The shared enumerations (StateEnums) are read on the state's type.
struct AppStateForeign {
    Q_GADGET
    QML_FOREIGN(AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_EXTENDED_NAMESPACE(StateEnums)
    QML_UNCREATABLE("The application state is made by the program")
};

struct AudioSourceForeign {
    Q_GADGET
    QML_FOREIGN(AudioSource)
    QML_VALUE_TYPE(audioSource)
};

struct UpdateUIStateForeign {
    Q_GADGET
    QML_FOREIGN(UpdateUIState)
    QML_VALUE_TYPE(updateUIState)
};

// A line's speaker as the transcript's speakerKind role gives it
// (Speaker.Self, Speaker.Peer, ...). The cases are Speaker::Kind's own; they
// are named again only because this Qt cannot register a namespace of
// another library.
namespace SpeakerKinds {
Q_NAMESPACE
QML_NAMED_ELEMENT(Speaker)
enum Kind {
    None = int(Speaker::Kind::None),
    Peer = int(Speaker::Kind::Peer),
    Self = int(Speaker::Kind::Self),
    Other = int(Speaker::Kind::Other),
};
Q_ENUM_NS(Kind)
} // namespace SpeakerKinds
