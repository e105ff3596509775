#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Finds where an ordered list of literal texts occurs in a text, ignoring
// case, left to right and without overlap. At one position the earliest text
// in the list that matches there wins, and a text may carry a guard on each
// end: no ASCII letter, digit or "_" may stand right before (or after) the
// hit. This is the meaning of one regular expression
// "(?<!\w)lit1(?!\w)|lit2|..." compiled case-insensitively, where a guard
// that rejects a hit lets the next text at the same position, then later
// positions, be tried.
//
// A regular-expression engine tries such an alternation one text after the
// other at every position, and PCRE2 cannot compile a few thousand of them
// into one expression at all; a trie over the case-folded texts finds every
// candidate at a position in one walk, whatever the number of texts.
//
// Case is compared by Unicode simple case folding, code point by code point,
// as PCRE2 compares caseless literals in UTF mode.
class LiteralAlternation {
public:
    struct Alternative {
        QString text;
        bool guardStart = false;
        bool guardEnd = false;
    };

    struct Hit {
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype alternative = 0; // index into the list given

        bool operator==(const Hit&) const = default;
    };

    LiteralAlternation() = default;
    // Empty texts and texts that are not valid UTF-16 never match.
    explicit LiteralAlternation(const QList<Alternative>& alternatives);

    bool isEmpty() const { return nodes_.size() <= 1; }

    QList<Hit> findAll(const QString& text) const;

private:
    struct Edge {
        char16_t unit;
        std::int32_t node;
    };
    struct Node {
        std::vector<Edge> edges;     // sorted by unit
        std::vector<qsizetype> ends; // alternatives ending here, ascending
    };

    std::int32_t child(std::int32_t node, char16_t unit) const;

    std::vector<Node> nodes_{Node{}};
    std::vector<Alternative> alternatives_;
};
