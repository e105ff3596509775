#include "data/TextGraphemes.h"

#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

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
