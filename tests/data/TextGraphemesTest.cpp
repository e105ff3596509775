#include "data/TextGraphemes.h"

#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include <random>

namespace {

qsizetype finderCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1) {
        ++n;
    }
    return n;
}

} // namespace

// Counting skips the boundary finder for texts whose every unit stands
// alone; it must agree with the finder all the same. Every unit of the basic
// plane is put between neighbours of each kind that stands alone (a text of
// only such units takes the quick way) and counted both ways; texts with
// units that join their neighbours take the finder's way.
TEST(TextGraphemes, CountsAsTheBoundaryFinderDoes) {
    const QString neighbours[] = {QStringLiteral("a"), QStringLiteral("中"), QStringLiteral("，"),
                                  QStringLiteral("é"), QStringLiteral("—"),  QStringLiteral("Ａ"),
                                  QStringLiteral("　")};
    int disagreements = 0;
    for (char32_t c = 0; c <= 0xffff && disagreements < 10; ++c) {
        const QChar unit(static_cast<char16_t>(c));
        if (unit.isSurrogate()) {
            continue;
        }
        for (const QString& next : neighbours) {
            const QString text = QString(unit) + next + unit + unit + next;
            if (TextGraphemes::count(text) != finderCount(text)) {
                ADD_FAILURE() << "U+" << std::hex << unsigned(c) << " next to "
                              << next.toStdString();
                ++disagreements;
            }
        }
    }

    const QString joined[] = {
        QStringLiteral("e\u0301 café"),                    // a combining accent
        QStringLiteral("👍🏽 and 👨‍👩‍👧"), // a skin tone, a joined family
        QStringLiteral("line\r\nnext\n"),                  // CR LF is one
        QStringLiteral("한국어 한"),                   // Hangul syllables and jamo
        QStringLiteral("🇨🇳🇺🇸"),                            // regional indicator pairs
        QStringLiteral("か\u3099 〪 ｶﾞ"),                    // kana voicing, tone mark, half-width
        QStringLiteral("a\u200db\u00adc"),                 // a zero-width joiner, a soft hyphen
        QString(),
    };
    for (const QString& text : joined) {
        EXPECT_EQ(TextGraphemes::count(text), finderCount(text)) << text.toStdString();
    }
}

// Cutting looks at a growing prefix only; wherever the prefix ends (inside
// a long run of combining marks, between the halves of a surrogate pair, in
// a family joined by zero-width joiners, among flag pairs), the cut must be
// where the whole text's own boundaries put it.
TEST(TextGraphemes, CutsWhereTheWholeTextsBoundariesAre) {
    const QString pieces[] = {QStringLiteral("a"),
                              QStringLiteral("中"),
                              QStringLiteral(" "),
                              QStringLiteral("\u0301"),
                              QStringLiteral("👍"),
                              QStringLiteral("🏽"),
                              QStringLiteral("\u200d"),
                              QStringLiteral("👨"),
                              QStringLiteral("🇨"),
                              QStringLiteral("🇳"),
                              QStringLiteral("\r"),
                              QStringLiteral("\n"),
                              QStringLiteral("ᄀ"),
                              QStringLiteral("ᅡ"),
                              QStringLiteral("\u0600"),
                              QStringLiteral("\u0301").repeated(90),
                              QStringLiteral("🇨🇳").repeated(40)};
    std::mt19937 random(7);
    const auto expected = [](const QString& text, qsizetype n) -> std::optional<qsizetype> {
        if (finderCount(text) <= n) {
            return std::nullopt;
        }
        return TextGraphemes::left(text, n).size();
    };
    for (int round = 0; round < 1500; ++round) {
        QString text;
        const int length = int(random() % (round % 3 == 0 ? 400 : 40));
        for (int i = 0; i < length; ++i) {
            text += pieces[random() % std::size(pieces)];
        }
        for (qsizetype n : {0, 1, 2, 5, 26, 27, 60}) {
            ASSERT_EQ(TextGraphemes::cutAfter(text, n), expected(text, n))
                << "n=" << n << " text=" << text.toStdString();
        }
    }
}
