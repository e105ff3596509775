// What the pipeline lets through of a recogniser's output.
#include "audio/TranscriptFilter.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using TranscriptFilter::filter;

// Feeds hand-made recogniser pieces through the filter with the default blacklist and checks what
// is left. A table of named cases drives one parameterised test, which looks only at the resulting
// text or its absence. Uncertain words are left empty throughout the table and have a test of
// their own at the end.
const QStringList& blacklist() {
    return TranscriptFilter::defaultHallucinationBlacklist();
}

// The zero default for noSpeechProb keeps the silence rule out of cases that are about text alone.
ASRSegment piece(const QString& text, float noSpeechProb = 0.0f, QStringList words = {}) {
    return {text, noSpeechProb, std::move(words)};
}

struct Case {
    // Becomes the test's name in GoogleTest, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<ASRSegment> segments;
    // nullopt means the filter returns no result at all, which is different from a result with
    // empty text.
    std::optional<QString> expected;
};

class Filter : public ::testing::TestWithParam<Case> {};

TEST_P(Filter, KeepsOrDrops) {
    const Case& c = GetParam();
    const auto result = filter(c.segments, blacklist());
    if (c.expected) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->text, *c.expected);
    } else {
        // The message is evaluated only when the expectation fails, that is when a result exists,
        // so the dereference is valid.
        EXPECT_FALSE(result.has_value()) << result->text.toStdString();
    }
}

const QString same8 = QStringLiteral("go go go go go go go go");
// Thirteen repeats are dropped and twelve are kept, so this pair pins the limit for one character
// repeated without spaces.
const QString zh13 = QString(13, QChar(0x597D)); // 好 ×13
const QString zh12 = QString(12, QChar(0x597D));

INSTANTIATE_TEST_SUITE_P(
    Cases, Filter,
    ::testing::Values(
        Case{"plain", {piece("  hello world \n")}, QStringLiteral("hello world")},
        Case{"piecesJoinedWithSpace",
             {piece("hello"), piece("world")},
             QStringLiteral("hello world")},
        Case{"signOff", {piece(QStringLiteral("谢谢观看"))}, std::nullopt},
        Case{"signOffWithStop", {piece(QStringLiteral("谢谢观看。"))}, std::nullopt},
        Case{"subscribeInsideSentence", {piece(QStringLiteral("记得订阅频道"))}, std::nullopt},
        Case{"videoShowSignOffDropsItsPieceOnly",
             {piece(QStringLiteral("谢谢")), piece(QStringLiteral("明镜与点点栏目"))},
             QStringLiteral("谢谢")},
        Case{"silenceGuess", {piece("hello", 0.6f)}, std::nullopt},
        Case{"justBelowSilenceGuess", {piece("hello", 0.59f)}, QStringLiteral("hello")},
        Case{"punctuationOnly", {piece(QStringLiteral("。，！"))}, std::nullopt},
        Case{
            "punctuationPieceDroppedOthersKept", {piece("..."), piece("ok")}, QStringLiteral("ok")},
        Case{"digitsCount", {piece("42")}, QStringLiteral("42")},
        Case{"pauseCommaBetweenLatin",
             {piece(QStringLiteral("用 API、SDK 接入"))},
             QStringLiteral("用 APISDK 接入")},
        Case{"pauseCommaBetweenChinese",
             {piece(QStringLiteral("苹果、香蕉"))},
             QStringLiteral("苹果、香蕉")},
        Case{"onlyWhiteSpace", {piece(" \n ")}, std::nullopt},
        Case{"sameWordEightTimes", {piece(same8)}, std::nullopt},
        Case{"eightWordsThreeDistinct",
             {piece("a b c a b c a b")},
             QStringLiteral("a b c a b c a b")},
        Case{"oneCharacterThirteenTimes", {piece(zh13)}, std::nullopt},
        Case{"oneCharacterTwelveTimes", {piece(zh12)}, zh12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Filter, CollectsUncertainWordsOfKeptPiecesInOrder) {
    // The middle piece is a blacklisted sign-off, so its word "x" must vanish with its text, while
    // "al" stays ahead of "be" and "ta".
    const auto result =
        filter({piece("alpha", 0, {"al"}), piece(QStringLiteral("谢谢观看"), 0, {"x"}),
                piece("beta", 0, {"be", "ta"})},
               blacklist());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->text, QStringLiteral("alpha beta"));
    EXPECT_EQ(result->lowConfidenceWords, (QStringList{"al", "be", "ta"}));
}

} // namespace
