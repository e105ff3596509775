#include "data/SessionLog.h"
#include "data/DataFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <thread>
#include <vector>

namespace {

QString logPath() {
    return DataFolder::filePath(QStringLiteral("session.log"));
}

QStringList logLines() {
    QFile f(logPath());
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.isEmpty() || text.endsWith(QLatin1Char('\n')));
    text.chop(1);
    return text.split(QLatin1Char('\n'));
}

class SessionLogTest : public ::testing::Test {
protected:
    void SetUp() override { QDir(DataFolder::path()).removeRecursively(); }
    void TearDown() override { QDir(DataFolder::path()).removeRecursively(); }
};

const QRegularExpression
    datedLine(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000 (.*)$)"));

} // namespace

TEST_F(SessionLogTest, LosesTheLineWhileTheDataFolderIsMissing) {
    sessionLog(QStringLiteral("early"));
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_FALSE(QDir(DataFolder::path()).exists());
}

TEST_F(SessionLogTest, CreatesTheFileThenAppendsDatedLines) {
    ASSERT_TRUE(DataFolder::ensureExists());
    sessionLog(QStringLiteral("capture started (system)"));
    ASSERT_EQ(logLines().size(), 1);
    sessionLog(QStringLiteral("vad: buf=1.5s time=0.02s"));
    sessionLog(QStringLiteral("two\nlines"));

    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(datedLine.match(lines[0]).captured(1), QStringLiteral("capture started (system)"));
    EXPECT_EQ(datedLine.match(lines[1]).captured(1), QStringLiteral("vad: buf=1.5s time=0.02s"));
    EXPECT_EQ(datedLine.match(lines[2]).captured(1), QStringLiteral("two"));
    // The continuation of an embedded line feed carries no date.
    EXPECT_EQ(lines[3], QStringLiteral("lines"));
}

TEST_F(SessionLogTest, ConcurrentWritersNeverInterleaveLines) {
    ASSERT_TRUE(DataFolder::ensureExists());
    constexpr int threads = 8;
    constexpr int perThread = 200;
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([t] {
                const QString body = QString(QLatin1Char('a' + t)).repeated(300);
                for (int i = 0; i < perThread; ++i) {
                    sessionLog(QStringLiteral("w%1 %2").arg(t).arg(body));
                }
            });
        }
    }
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), threads * perThread);
    for (const QString& line : lines) {
        const auto m = datedLine.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const QString msg = m.captured(1);
        const int t = msg.mid(1, 1).toInt();
        EXPECT_EQ(msg,
                  QStringLiteral("w%1 %2").arg(t).arg(QString(QLatin1Char('a' + t)).repeated(300)));
    }
}
