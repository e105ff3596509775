#pragma once

#include <QString>

#include <optional>

// Who said a line, in a session that records both sides. The lines carry the
// side; its text ("对方", "我") is what the session files, the exports and the
// views show, and is made only there. Older files may name other speakers:
// such a name is kept as it was read, so nothing else compares texts.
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

// A line's speaker as the lines carry it.
struct Who {
    Kind kind = Kind::None;
    // What a file named a speaker of neither side; empty for the others.
    QString other{};

    bool operator==(const Who&) const = default;
};

inline Who fromText(const std::optional<QString>& text) {
    const Kind kind = text ? kindOf(*text) : Kind::None;
    return {.kind = kind, .other = kind == Kind::Other ? *text : QString()};
}

// The text a line of the side is written and shown with; none for a single
// source, never an empty one.
inline std::optional<QString> textOf(const Who& who) {
    switch (who.kind) {
    case Kind::Peer:
        return peer;
    case Kind::Self:
        return self;
    case Kind::Other:
        return who.other;
    case Kind::None:
        break;
    }
    return std::nullopt;
}

// The side's tag in front of its text in the live line and the log
// ("[对方] "); empty for a single source.
inline QString tagOf(Kind kind) {
    const std::optional<QString> text = textOf({.kind = kind});
    return text ? QStringLiteral("[%1] ").arg(*text) : QString();
}

} // namespace Speaker
