#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

// A release version: numeric segments and an optional pre-release text.
// Missing trailing segments count as 0, so 1.2 and 1.2.0 are equal (but print
// differently); a release orders after its own pre-releases. Made only by
// parse().
struct SemanticVersion {
    std::vector<std::int64_t> segments; // at least one, each non-negative
    std::optional<QString> prerelease;  // never empty when present

    // Accepts an optional leading "v"/"V", ignores "+build" metadata and
    // surrounding white space; anything else malformed gives nothing.
    static std::optional<SemanticVersion> parse(const QString& text);

    // "1.4", "2.0.0-beta.2": no leading "v".
    QString description() const;

    friend bool operator==(const SemanticVersion& a, const SemanticVersion& b);
    friend std::weak_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
};

// Orders pre-release texts as people read them: runs of digits by their
// value (beta.2 before beta.10), other text without regard to case, the same
// on every machine whatever its locale. Texts that only differ in case or in
// leading zeros are still told apart, so only equal texts compare equal.
std::weak_ordering comparePrereleaseTexts(const QString& a, const QString& b);
