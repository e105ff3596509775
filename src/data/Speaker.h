#pragma once

#include <QString>

#include <optional>

// Who said a line, in a session that records both sides. Lines keep the text
// they were recorded with (it is what the session files and the exports
// hold, and older files may name other speakers); what a line's speaker is
// comes from here, so nothing else compares texts.
namespace Speaker {

enum class Kind {
    None,  // no speaker, or an empty one
    Peer,  // the system audio: the other party
    Self,  // the microphone
    Other, // any other text a file holds
};

inline const QString peer = QStringLiteral("对方");
inline const QString self = QStringLiteral("我");

inline Kind kindOf(const QString& text) {
    if (text.isEmpty()) {
        return Kind::None;
    }
    if (text == self) {
        return Kind::Self;
    }
    return text == peer ? Kind::Peer : Kind::Other;
}

inline Kind kindOf(const std::optional<QString>& text) {
    return text ? kindOf(*text) : Kind::None;
}

// The text a line of the side is recorded with; none for a single source.
inline std::optional<QString> textOf(Kind kind) {
    switch (kind) {
    case Kind::Peer:
        return peer;
    case Kind::Self:
        return self;
    case Kind::None:
    case Kind::Other:
        break;
    }
    return std::nullopt;
}

// The side's tag in front of its text in the live line and the log
// ("[对方] "); empty for a single source.
inline QString tagOf(Kind kind) {
    const std::optional<QString> text = textOf(kind);
    return text ? QStringLiteral("[%1] ").arg(*text) : QString();
}

} // namespace Speaker
