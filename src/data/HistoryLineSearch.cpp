/*
 * Lowers, decodes and encodes UTF-8 directly on its bytes, without a QString in between.
 * appendLowered() handles ASCII itself and passes other characters to characterAt(), then writes
 * those that change with appendUtf8(). One malformed sequence ends the whole run with false. The
 * functions share no state.
 */
#include "data/HistoryLineSearch.h"

#include <QChar>
#include <QStringDecoder>

namespace HistoryLineSearch {

// Does not check `c`, which must be a valid code point. U+00E9 becomes c3 a9: 0xe9 >> 6 is 3, and
// the low six bits are 0x29.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xc0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(char(0xe0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else {
        out.push_back(char(0xf0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    }
}

QString fromUtf8(std::string_view utf8) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

// After false, `out` still holds what came before the bad bytes.
bool appendLowered(std::string_view text, std::string& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(char(lead >= 'A' && lead <= 'Z' ? lead + 32 : lead));
            ++i;
            continue;
        }
        const auto character = characterAt(text, i);
        if (!character) {
            return false;
        }
        const auto [c, length] = *character;
        // QChar::toLower() returns a single code point, but this letter needs two.
        if (c == 0x130) {
            out.append("i\xcc\x87");
        } else if (const char32_t lower = QChar::toLower(c); lower != c) {
            appendUtf8(out, lower);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return true;
}

// `at` must lie within `text`.
std::optional<std::pair<char32_t, std::size_t>> characterAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return std::pair(char32_t(lead), std::size_t(1));
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    // c0 and c1 could only start overlong forms, so they fall through to none.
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
        // For e2 82 ac, `c` goes from 0x2 to 0x82 to 0x20ac.
        c = (c << 6) | (next & 0x3f);
    }
    // Turns down e0 80 80 (0, below 0x800), ed a0 80 (0xd800) and f4 90 80 80 (0x110000).
    if (c < least || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
        return std::nullopt;
    }
    return std::pair(c, length);
}

} // namespace HistoryLineSearch
