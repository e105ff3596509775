// The transport on its own, without the service that removes a failed
// download's part file: what it refuses must never reach the disk at all.
#include "support/LoopbackServer.h"
#include "update/AppUpdateTransport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(UpdateTransport, ALengthAnnouncedPastTheLimitIsRefusedBeforeAFileIsMade) {
    // Well past one of libcurl's pieces, so that a body over the limit first
    // arrives in pieces within it.
    constexpr std::int64_t limit = 100000;
    struct Case {
        const char* name;
        qint64 announced;
        qsizetype sent; // then the connection closes
        bool refused;
    };
    const Case cases[] = {
        {"exactly the limit", limit, limit, false},
        {"one byte over, sent in full", limit + 1, limit + 1, true},
        // Refusing only once the body passes the limit would write these
        // bytes first, then fail on the short body as a network error.
        {"far over, few bytes sent", qint64(1) << 30, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body(c.sent, 'u');
        LoopbackServer server;
        ASSERT_TRUE(server.startRaw([&](const QByteArray&) {
            return LoopbackServer::RawReply{
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                "Content-Length: " +
                QByteArray::number(c.announced) + "\r\nConnection: close\r\n\r\n" + body};
        }));
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString part = folder.filePath(QStringLiteral("Quillmere-1.4.2.dmg.part"));

        const auto got = URLSessionUpdateTransport().downloadFile(
            server.url(QStringLiteral("/image")), part, limit, {}, {});
        if (!c.refused) {
            ASSERT_TRUE(got) << got.error().description().toStdString();
            QFile file(part);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), body);
            continue;
        }
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), UpdateError::downloadTooLarge(QStringLiteral("100000 字节")))
            << got.error().description().toStdString();
        EXPECT_EQ(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }
}
