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
//
// The trie is kept in flat arrays (a few bytes a node), since a term list of
// several megabytes makes millions of nodes. Built once, it is only read:
// one matcher may serve several threads at once.
class LiteralAlternation {
public:
    struct Alternative {
        QString text;
        bool guardStart = false;
        bool guardEnd = false;
    };

    // Which characters a guard keeps away from the ends of a hit.
    enum class Guard {
        // [A-Za-z0-9_] as a caseless expression sees it: the Kelvin sign and
        // the long s count as letters.
        CaselessWordCharacter,
        // [A-Za-z0-9] exactly as written: only ASCII letters and digits.
        AsciiLetterOrDigit,
    };

    struct Options {
        bool ignoreCase = true;
        Guard guard = Guard::CaselessWordCharacter;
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
    LiteralAlternation(const QList<Alternative>& alternatives, Options options);

    bool isEmpty() const { return edgeTargets_.empty(); }
    qsizetype size() const { return qsizetype(alternatives_.size()); }

    QList<Hit> findAll(const QString& text) const;

    // The lowest-numbered alternative, from `first` on, that occurs anywhere
    // in the text with its guards holding; overlapping occurrences count.
    std::optional<qsizetype> firstOccurring(const QString& text, qsizetype first = 0) const;

    // Where one alternative occurs, left to right without overlap: the hits a
    // regular expression of that text alone would give.
    QList<Hit> findAllOf(const QString& text, qsizetype alternative) const;

private:
    // The node reached from `node` by `unit`, or -1.
    std::int32_t child(std::int32_t node, char16_t unit) const;
    bool isGuardCharacter(const QString& text, const QString& fold, qsizetype at) const;
    bool guardsHold(qsizetype alternative, const QString& text, const QString& fold,
                    qsizetype start, qsizetype end) const;
    // The lowest-numbered alternative, from `first` on and below `below`,
    // that matches at `position` with its guards holding, as one walk down
    // the trie finds it.
    std::optional<Hit> lowestAt(const QString& text, const QString& fold, qsizetype position,
                                qsizetype first, qsizetype below) const;
    QString comparable(const QString& text) const;

    Options options_;
    std::vector<Alternative> alternatives_;
    // Node n's edges are [edgeStart_[n], edgeStart_[n + 1]), sorted by unit;
    // the alternatives ending there are [endStart_[n], endStart_[n + 1]) of
    // ends_, ascending. Node 0 is the root.
    std::vector<std::uint32_t> edgeStart_{0, 0};
    std::vector<char16_t> edgeUnits_;
    std::vector<std::int32_t> edgeTargets_;
    std::vector<std::uint32_t> endStart_{0, 0};
    std::vector<std::int32_t> ends_;
};
