#pragma once

// The application's types as QML sees them: the session on screen, the
// shared enumerations (read as StateEnums.Running, StateEnums.Floating, ...)
// and the value records (the list models need no registration of their
// own). Views receive the parts they show from the window that hosts them;
// QML never makes one.

#include "app/LiveSession.h"
#include "app/UpdateUIState.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

struct LiveSessionForeign {
    Q_GADGET
    QML_FOREIGN(LiveSession)
    QML_NAMED_ELEMENT(LiveSession)
    QML_UNCREATABLE("The session on screen is made by the program")
};

// Only a holder of the names: this Qt registers no namespace of another
// library, but it does extend a type with one.
class StateEnumsNames : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StateEnums)
    QML_EXTENDED_NAMESPACE(StateEnums)
    QML_UNCREATABLE("The shared enumerations are names only")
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
