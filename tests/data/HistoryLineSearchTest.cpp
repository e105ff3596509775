/*
 * Checks the UTF-8 lowering of the line search against Qt over all of Unicode, then that malformed
 * UTF-8 is refused.
 */
#include "data/HistoryLineSearch.h"

#include <gtest/gtest.h>

namespace {

std::string lowered(std::string_view text) {
    std::string out;
    EXPECT_TRUE(HistoryLineSearch::appendLowered(text, out));
    return out;
}

// Lowering by hand must give QString::toLower's text for every character,
// on its own and among others.
TEST(HistoryLineSearch, LowersEveryCharacterAsQtDoes) {
    int wrong = 0;
    for (char32_t c = 0; c <= 0x10ffff && wrong < 10; ++c) {
        // Surrogates are no characters by themselves and have no valid UTF-8 form.
        if (c >= 0xd800 && c <= 0xdfff) {
            continue;
        }
        const QString text =
            QStringLiteral("aÄ") + QString::fromUcs4(&c, 1) + QStringLiteral("Z中");
        const QByteArray utf8 = text.toUtf8();
        if (lowered(std::string_view(utf8.constData(), std::size_t(utf8.size()))) !=
            text.toLower().toStdString()) {
            ADD_FAILURE() << "U+" << std::hex << unsigned(c);
            ++wrong;
        }
    }
    std::string out;
    // In turn: a stray continuation byte, a lead byte alone, an overlong NUL, the surrogate
    // U+D800, U+110000 past the last code point, and a three-byte character cut short.
    for (const char* broken :
         {"\x80", "\xc3", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\xe4\xb8"}) {
        EXPECT_FALSE(HistoryLineSearch::appendLowered(broken, out)) << broken;
    }
}

} // namespace
