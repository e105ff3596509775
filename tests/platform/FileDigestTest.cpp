#include "platform/FileDigest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

TEST(FileDigest, HashesAcrossChunkBoundariesAndReportsUnreadableFiles) {
    QTemporaryDir dir;
    struct Case {
        qsizetype size;
        const char* sha256;
    };
    // Sizes around the 1 MiB read size; digests from sha256sum.
    const Case cases[] = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {1 << 20, "30e14955ebf1352266dc2ff8067e68104607e750abb9d3b36582b8af909fcb58"},
        {(1 << 20) + 1, "2cb74edba754a81d121c9db6833704a8e7d417e5b13d1a19f4a52f007d644264"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("f%1").arg(c.size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(c.size, '\0'));
        f.close();
        auto got = FileDigest::sha256HexOfFile(path);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->size(), 64);
        EXPECT_EQ(*got, QString::fromLatin1(c.sha256)) << c.size;
    }
    EXPECT_FALSE(FileDigest::sha256HexOfFile(dir.filePath(QStringLiteral("missing"))));
}
