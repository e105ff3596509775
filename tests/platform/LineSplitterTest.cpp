#include "platform/HttpClient.h"

#include <gtest/gtest.h>

using HttpClient::Error;

TEST(LineSplitter, CarriesPartialLinesAndStripsCarriageReturns) {
    struct Case {
        std::vector<QByteArray> chunks;
        std::vector<QByteArray> expected;
    };
    const std::vector<Case> cases = {
        {{"a\nb\n"}, {"a", "b"}},
        {{"a", "b\n", "c"}, {"ab", "c"}},
        {{"x\r\n", "\r\n", "y\r"}, {"x", "", "y"}},
        {{"", "\n\n"}, {"", ""}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        HttpClient::LineSplitter s;
        std::vector<QByteArray> got;
        for (const auto& chunk : c.chunks) {
            auto lines = s.feed(chunk);
            ASSERT_TRUE(lines);
            got.insert(got.end(), lines->begin(), lines->end());
        }
        for (auto& l : s.finish()) {
            got.push_back(l);
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(LineSplitter, ALineLongerThanTheLimitFailsAndEndsTheSplitter) {
    struct Case {
        std::vector<QByteArray> chunks;
        bool fails;
    };
    const QByteArray eight(8, 'x');
    const std::vector<Case> cases = {
        {{eight + "\n", eight}, false},   // exactly the limit, with and without its feed
        {{eight + "\r\n"}, true},         // the carriage return is part of the line
        {{"ok\n" + eight + "y\n"}, true}, // too long inside one chunk
        {{"xxxx", "xxxx", "x"}, true},    // too long across chunks, no feed yet
        {{"xxxx", "xxxx", "\nxxxx"}, false},
    };
    for (const Case& c : cases) {
        HttpClient::LineSplitter s(8);
        bool failed = false;
        for (const auto& chunk : c.chunks) {
            auto lines = s.feed(chunk);
            if (!lines) {
                EXPECT_EQ(lines.error().kind, Error::Kind::TooLarge);
                failed = true;
                break;
            }
        }
        EXPECT_EQ(failed, c.fails) << c.chunks.back().toStdString();
        if (failed) {
            // Nothing more comes out of a splitter that gave up.
            EXPECT_FALSE(s.feed("a\n"));
            EXPECT_TRUE(s.finish().empty());
        }
    }
}
