#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

// Finds the hits of an ordered list of regular-expression alternatives, left
// to right and without overlap: at one position the earliest alternative that
// matches wins, exactly as in one expression "a|b|c".
//
// PCRE2 caps the size of a compiled expression (a few thousand literal terms
// with guards exceed it), so a list that does not compile as one expression
// is compiled in consecutive parts. At every step the leftmost hit among the
// parts is taken, the earlier part winning a tie; since an earlier part holds
// only earlier alternatives, the hits are the same as those of the single
// expression would be.
class OrderedAlternation {
public:
    struct Hit {
        qsizetype start = 0;
        qsizetype length = 0;

        bool operator==(const Hit&) const = default;
    };

    OrderedAlternation() = default;
    OrderedAlternation(const QStringList& alternatives, QRegularExpression::PatternOptions options);

    // False when there were no alternatives or none of them compiles.
    bool isValid() const { return !parts_.empty(); }
    // How many expressions the list was compiled into (1 when it fits).
    qsizetype partCount() const { return static_cast<qsizetype>(parts_.size()); }
    // Alternatives that do not compile even on their own; they never match.
    qsizetype skippedCount() const { return skipped_; }

    QList<Hit> findAll(const QString& text) const;

private:
    void compileRange(const QStringList& alternatives, qsizetype first, qsizetype last,
                      QRegularExpression::PatternOptions options);

    std::vector<QRegularExpression> parts_;
    qsizetype skipped_ = 0;
};
