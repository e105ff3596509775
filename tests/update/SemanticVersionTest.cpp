#include "update/SemanticVersion.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

SemanticVersion v(const char* text) {
    const auto parsed = SemanticVersion::parse(QString::fromUtf8(text));
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(SemanticVersion{{0}, {}});
}

} // namespace

TEST(SemanticVersion, ParsesAndPrints) {
    struct Case {
        const char* text;
        std::optional<const char*> printed; // nothing: not a version
    };
    const Case cases[] = {
        {"v1.4", "1.4"},
        {"V1.4", "1.4"},
        {" \t2.0.0-beta.2+45\n", "2.0.0-beta.2"},
        {"1.2.3+build.7", "1.2.3"},
        {"3.0-rc-1", "3.0-rc-1"},
        {"1.0- beta ", "1.0-beta"},
        {"007.1", "7.1"},
        {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {"1.2-", std::nullopt},
        {"1.2- ", std::nullopt},
        {"1.x", std::nullopt},
        {"-1.2", std::nullopt},
        {"+1", std::nullopt},
        {"1.２", std::nullopt}, // a full-width digit is no ASCII digit
        {"", std::nullopt},
        {"v", std::nullopt},
        {"vv1", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = SemanticVersion::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(parsed.has_value(), c.printed.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->description(), QString::fromUtf8(*c.printed)) << c.text;
        }
    }
}

TEST(SemanticVersion, OrdersReleasesAndPrereleases) {
    // Each pair is strictly ascending.
    const std::pair<const char*, const char*> ascending[] = {
        {"1.2.0", "1.2.1"},
        {"1.9", "1.10"},
        {"2.0.0-beta", "2.0.0"},
        {"2.0.0-beta.2", "2.0.0-beta.10"},
        {"2.0.0-beta.9", "2.0.0-rc.1"},
        {"2.0.0-alpha", "2.0.0-Beta"},
        {"1.0-rc.9", "1.0-RC.10"},
        {"1.0-beta", "1.0-beta.1"},
        {"1.0-1", "1.0-a"},
        {"0.9.9", "1.0-alpha"},
        {"1.2", "1.2.0.1"},
    };
    for (const auto& [low, high] : ascending) {
        EXPECT_TRUE(v(low) < v(high)) << low << " < " << high;
        EXPECT_TRUE(v(high) > v(low)) << high << " > " << low;
        EXPECT_FALSE(v(high) <= v(low)) << high << " <= " << low;
        EXPECT_TRUE(v(low) != v(high)) << low << " != " << high;
    }
}

TEST(SemanticVersion, EqualityPadsSegmentsAndComparesPrereleaseTextExactly) {
    EXPECT_EQ(v("1.2"), v("1.2.0"));
    EXPECT_EQ(v("v1.2.0+7"), v("1.2"));
    EXPECT_TRUE(v("1.2") <= v("1.2.0") && v("1.2") >= v("1.2.0"));
    EXPECT_EQ(v("1.0-beta"), v("1.0.0-beta"));

    // The same release written two ways: different texts, so not equal, yet
    // neither is newer, so an update check never offers one for the other.
    for (const auto& [a, b] :
         {std::pair{"1.0-beta", "1.0-Beta"}, std::pair{"1.0-rc.01", "1.0-rc.1"}}) {
        EXPECT_NE(v(a), v(b));
        EXPECT_FALSE(v(a) < v(b)) << a << " / " << b;
        EXPECT_FALSE(v(b) < v(a)) << a << " / " << b;
        EXPECT_FALSE(v(a) > v(b)) << a << " / " << b;
    }
}
