#include "data/SessionLog.h"
#include "data/DataFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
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

    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(datedLine.match(lines[0]).captured(1), QStringLiteral("capture started (system)"));
    EXPECT_EQ(datedLine.match(lines[1]).captured(1), QStringLiteral("vad: buf=1.5s time=0.02s"));
}

// Outside text (a reply, a sentence, an error) never starts a line of its
// own: every entry is one dated line, its breaks and control characters
// escaped, and the escape itself escaped so the text reads back.
TEST_F(SessionLogTest, EveryMessageIsOneDatedLine) {
    ASSERT_TRUE(DataFolder::ensureExists());
    const struct {
        QString message;
        QString written;
    } cases[] = {
        {QStringLiteral("corrected: ```json\n{\"corrected\":\"S\"}\n```"),
         QStringLiteral(R"(corrected: ```json\n{"corrected":"S"}\n```)")},
        {QStringLiteral("refused: a\r\nb\tc"), QStringLiteral(R"(refused: a\r\nb\tc)")},
        {QStringLiteral("terms: x\u2028y\u2029z\u0085w"),
         QStringLiteral(R"(terms: x\u{2028}y\u{2029}z\u{85}w)")},
        {QStringLiteral("error: \x1b[31mred\x7f\x01") + QChar(u'\0') + QStringLiteral("end"),
         QStringLiteral(R"(error: \u{1b}[31mred\u{7f}\u{1}\u{0}end)")},
        {QStringLiteral(R"(a literal \n stays readable: C:\x)"),
         QStringLiteral(R"(a literal \\n stays readable: C:\\x)")},
        {QStringLiteral("中文，“引号”与 emoji 👍🏽 不变"),
         QStringLiteral("中文，“引号”与 emoji 👍🏽 不变")},
    };
    for (const auto& c : cases) {
        sessionLog(c.message);
    }
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto m = datedLine.match(lines.at(i));
        ASSERT_TRUE(m.hasMatch()) << lines.at(i).toStdString();
        EXPECT_EQ(m.captured(1), cases[i].written);
    }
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

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray linesOfSize(std::int64_t bytes) {
    QByteArray line = QByteArray(99, 'x') + '\n';
    return line.repeated(int(bytes / line.size()));
}

} // namespace

TEST_F(SessionLogTest, AFullLogBecomesThePreviousOneAndANewOneStarts) {
    ASSERT_TRUE(DataFolder::ensureExists());
    const QString previous = logPath() + QStringLiteral(".1");
    writeFile(previous, "the oldest lines\n");
    const QByteArray almostFull = linesOfSize(sessionLogRotationBytes - 100);
    writeFile(logPath(), almostFull);

    // Below the limit the line is appended, even when it takes the file past it.
    sessionLog(QStringLiteral("%1").arg(QString(QLatin1Char('y')).repeated(200)));
    EXPECT_EQ(logLines().size(), almostFull.count('\n') + 1);
    EXPECT_EQ(readAll(previous), QByteArray("the oldest lines\n"));
    const QByteArray full = readAll(logPath());

    sessionLog(QStringLiteral("after the turn"));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(datedLine.match(lines[0]).captured(1), QStringLiteral("after the turn"));
    EXPECT_EQ(readAll(previous), full); // the oldest file is dropped
}

TEST_F(SessionLogTest, WritersRacingThroughATurnLoseNoLine) {
    ASSERT_TRUE(DataFolder::ensureExists());
    writeFile(logPath(), linesOfSize(sessionLogRotationBytes - 20'000));
    constexpr int threads = 4;
    constexpr int perThread = 100;
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([t] {
                for (int i = 0; i < perThread; ++i) {
                    sessionLog(QStringLiteral("w%1 %2 %3").arg(t).arg(i).arg(QString(200, 'z')));
                }
            });
        }
    }
    const QByteArray both = readAll(logPath() + QStringLiteral(".1")) + readAll(logPath());
    int written = 0;
    for (const QByteArray& line : both.split('\n')) {
        if (line.contains(" w")) {
            ++written;
            EXPECT_TRUE(line.endsWith(QByteArray(200, 'z'))) << line.toStdString();
        }
    }
    EXPECT_EQ(written, threads * perThread);
    EXPECT_LT(QFile(logPath()).size(), 100'000); // the turn happened
}

TEST_F(SessionLogTest, APipeOrDeviceUnderItsNameLosesTheLineWithoutWaiting) {
    ASSERT_TRUE(DataFolder::ensureExists());
    const QByteArray path = QFile::encodeName(logPath());
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    // Opened for writing the usual way, a pipe with no reader holds the
    // caller for good; a reader that comes later lets the writer go.
    auto logged = std::async(std::launch::async, [] { sessionLog(QStringLiteral("first line")); });
    if (logged.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
        logged.wait();
        ::close(reader);
        FAIL() << "the first log line waited for a reader of the pipe";
    }
    // With a reader there, the pipe is still no log: nothing reaches it.
    const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    sessionLog(QStringLiteral("second line"));
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    struct stat info {};
    ASSERT_EQ(::lstat(path.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is left as it is";
}

TEST_F(SessionLogTest, ANewLogIsTheOwnersAloneWhateverTheUmask) {
    ASSERT_TRUE(DataFolder::ensureExists());
    const mode_t previous = ::umask(022);
    sessionLog(QStringLiteral("line"));
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(logPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}
