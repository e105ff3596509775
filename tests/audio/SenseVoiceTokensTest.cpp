// The token-table check that keeps sherpa-onnx from ending the process.
#include "audio/SenseVoiceTokens.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

struct Case {
    const char* name;
    QByteArray contents;
    std::optional<int> badLine;
};

class TokenTable : public ::testing::TestWithParam<Case> {};

TEST_P(TokenTable, FindsTheFirstLineTheLibraryWouldRefuse) {
    EXPECT_EQ(SenseVoiceTokens::firstBadLine(GetParam().contents), GetParam().badLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenTable,
    ::testing::Values(
        // What SenseVoice's own table looks like, byte-level pieces and all.
        Case{"usual", "<unk> 0\n<s> 1\n</s> 2\n\xE2\x96\x81the 3\n<|zh|> 24884\n", std::nullopt},
        Case{"windowsLineEnds", "<unk> 0\r\n<s> 1\r\n", std::nullopt},
        Case{"tabsAndPadding", "  <unk>\t0  \n\n\n<s>   1", std::nullopt},
        Case{"bareIdIsTheSpaceToken", "<unk> 0\n5\n", std::nullopt},
        Case{"signedIds", "a -1\nb +2\n", std::nullopt}, Case{"threeFields", "<unk> 0\na b c\n", 2},
        Case{"idNotANumber", "<unk> 0\n<s> 1\ntoken x\n", 3}, Case{"fractionalId", "tok 1.5\n", 1},
        Case{"trailingGarbage", "tok 12abc\n", 1}, Case{"empty", "", 1},
        Case{"onlyBlankLines", "\n \n\t\n", 1},
        Case{"binary", QByteArray("\x00\x01 \x02\x03 \xff\xfe", 9), 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
