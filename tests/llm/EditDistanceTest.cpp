#include "llm/EditDistance.h"

#include <gtest/gtest.h>

TEST(EditDistanceTest, CountsUserPerceivedCharacters) {
    struct Case {
        QString a;
        QString b;
        qsizetype distance;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("abc"), 3},
        {QStringLiteral("abc"), QString(), 3},
        {QStringLiteral("kitten"), QStringLiteral("sitting"), 3},
        {QStringLiteral("Kubernetes"), QStringLiteral("kubernetes"), 1}, // no case folding
        {QStringLiteral("向量数据库"), QStringLiteral("向量资料库"), 2},
        // An emoji with a skin tone, and a family joined by ZWJ, are one
        // character each.
        {QStringLiteral("👍🏽ok"), QStringLiteral("👍ok"), 1},
        {QStringLiteral("👨‍👩‍👧x"), QStringLiteral("x"), 1},
        {QStringLiteral("😀"), QStringLiteral("😁"), 1},
        // A combining mark belongs to its letter; the decomposed and the
        // precomposed form are the same character.
        {QStringLiteral("cafe\u0301"), QStringLiteral("caf\u00e9"), 0},
        {QStringLiteral("cafe\u0301"), QStringLiteral("cafe"), 1},
        {QStringLiteral("cafe\u0301s"), QStringLiteral("cafes"), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editDistance(c.a, c.b), c.distance)
            << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(editDistance(c.b, c.a), c.distance);
    }
}
