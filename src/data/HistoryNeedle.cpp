// The part of a history search's query that rules out texts by their bytes.
#include "data/HistoryLineSearch.h"

#include <QChar>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace HistoryLineSearch {

namespace {

// Characters that another character lowers to, ASCII capitals aside: a text
// in lower case can hold them where the text itself does not.
const std::vector<char32_t>& loweringTargets() {
    static const std::vector<char32_t> targets = [] {
        // U+0130 lowers to "i" and U+0307.
        std::vector<char32_t> found{U'i', char32_t(0x307)};
        for (char32_t c = 0x80; c <= 0x10ffff; ++c) {
            if (c >= 0xd800 && c <= 0xdfff) {
                continue;
            }
            if (const char32_t lower = QChar::toLower(c); lower != c) {
                found.push_back(lower);
            }
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }();
    return targets;
}

// Whether a text in lower case holds `c` only where the text holds `c` (or,
// for an ASCII letter, its capital) in its own bytes, escapes resolved.
// Quotes, backslashes, slashes and control characters may be escaped in a
// file, and U+FFFD stands in for bytes that are not UTF-8.
bool anchorsItself(char32_t c) {
    if (c < 0x20 || c == U'"' || c == U'\\' || c == U'/' || c == 0xfffd) {
        return false;
    }
    return !std::binary_search(loweringTargets().begin(), loweringTargets().end(), c);
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char folded(char c) {
    return static_cast<unsigned char>(c - 'A') < 26 ? char(c + 32) : c;
}

bool sameAt(const char* at, std::string_view needle, bool foldAscii) {
    if (!foldAscii) {
        return std::memcmp(at, needle.data(), needle.size()) == 0;
    }
    for (std::size_t k = 0; k < needle.size(); ++k) {
        if (folded(at[k]) != needle[k]) {
            return false;
        }
    }
    return true;
}

// Whether `needle` (in lower case when `foldAscii`, which compares ASCII
// letters without case) occurs in `hay`. Sixteen places are tried at once
// on two of the needle's bytes (at `probe` and its last); only where both
// agree is the rest compared. Plain memmem() took most of a search's time.
bool occursIn(std::string_view hay, std::string_view needle, std::size_t probe, bool foldAscii) {
    const std::size_t n = needle.size();
    if (n == 1 && !foldAscii) {
        return std::memchr(hay.data(), needle[0], hay.size()) != nullptr;
    }
    std::size_t at = 0;
#if defined(__SSE2__)
    if (n >= 2) {
        const auto byteMask = [foldAscii](char c) {
            return _mm_set1_epi8(foldAscii && isAsciiLetter(c) ? char(0x20) : char(0));
        };
        const __m128i probeByte = _mm_set1_epi8(needle[probe]);
        const __m128i probeFold = byteMask(needle[probe]);
        const __m128i lastByte = _mm_set1_epi8(needle[n - 1]);
        const __m128i lastFold = byteMask(needle[n - 1]);
        for (; at + n + 15 <= hay.size(); at += 16) {
            const __m128i a = _mm_or_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + at + probe)),
                probeFold);
            const __m128i b = _mm_or_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay.data() + at + n - 1)),
                lastFold);
            auto mask = unsigned(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(a, probeByte), _mm_cmpeq_epi8(b, lastByte))));
            while (mask != 0) {
                if (sameAt(hay.data() + at + unsigned(__builtin_ctz(mask)), needle, foldAscii)) {
                    return true;
                }
                mask &= mask - 1;
            }
        }
    }
#endif
    for (; at + n <= hay.size(); ++at) {
        if (sameAt(hay.data() + at, needle, foldAscii)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::pair<char32_t, std::size_t>> characterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return std::pair(char32_t(lead), std::size_t(1));
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, c = lead & 0x1f, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, c = lead & 0x0f, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xc0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3f);
    }
    if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        return std::nullopt;
    }
    return std::pair(c, length);
}

Needle::Needle(std::string_view lowered) : text_(lowered) {
    std::size_t runStart = 0;
    for (std::size_t at = 0; at <= text_.size();) {
        const auto c = at < text_.size() ? characterAt(text_, at) : std::nullopt;
        if (!c || !anchorsItself(c->first)) {
            if (at - runStart > anchor_.size()) {
                anchor_ = text_.substr(runStart, at - runStart);
            }
            if (at < text_.size() && !c) {
                // A needle that is not UTF-8 has no characters to go by.
                anchor_.clear();
                return;
            }
            at += c ? c->second : 1;
            runStart = at;
            continue;
        }
        at += c->second;
    }
    foldAscii_ = std::any_of(anchor_.begin(), anchor_.end(), isAsciiLetter);
    if (foldAscii_) {
        for (char& c : anchor_) {
            c = folded(c);
        }
    }
    // A lead byte of UTF-8 says little in text of one script; the byte after
    // it says more.
    if (anchor_.size() > 2 && static_cast<unsigned char>(anchor_[0]) >= 0xc0) {
        probe_ = 1;
    }
}

bool Needle::holdsAnchor(std::string_view bytes) const {
    return occursIn(bytes, anchor_, probe_, foldAscii_);
}

bool Needle::mayBeInFile(std::string_view json) const {
    if (anchor_.empty()) {
        return true;
    }
    // An escaped character could be any character.
    for (const char *at = json.data(), *end = at + json.size();
         (at = static_cast<const char*>(std::memchr(at, '\\', std::size_t(end - at))));) {
        if (++at < end && *at == 'u') {
            return true;
        }
    }
    return holdsAnchor(json);
}

bool Needle::mayBeInText(std::string_view text) const {
    return anchor_.empty() || holdsAnchor(text);
}

} // namespace HistoryLineSearch
