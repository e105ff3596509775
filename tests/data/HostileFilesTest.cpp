// What stands in the data folder under the program's own names is not always
// a file: links to devices, pipes, folders and files far too large are
// skipped by every reader that runs at start-up, and left exactly as found.
#include "data/AtomicFile.h"
#include "data/DataFolder.h"
#include "data/ScenePrompt.h"
#include "data/SessionStore.h"
#include "data/UserTerms.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Hostile { ZeroDevice, RandomDevice, Pipe, Folder, Oversized };

const char* nameOf(Hostile h) {
    switch (h) {
    case Hostile::ZeroDevice:
        return "link to /dev/zero";
    case Hostile::RandomDevice:
        return "link to /dev/urandom";
    case Hostile::Pipe:
        return "FIFO";
    case Hostile::Folder:
        return "folder";
    case Hostile::Oversized:
        return "file one byte over the limit";
    }
    return "?";
}

constexpr Hostile allKinds[] = {Hostile::ZeroDevice, Hostile::RandomDevice, Hostile::Pipe,
                                Hostile::Folder, Hostile::Oversized};

// What a path is, to tell that a reader left it alone.
struct Fingerprint {
    QString linkTarget;
    bool isDir = false;
    qint64 size = 0;
    bool exists = false;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprint(const QString& path) {
    const QFileInfo info(path);
    return {info.symLinkTarget(), info.isDir(), info.isFile() ? info.size() : 0,
            info.exists() || info.isSymLink()};
}

// Puts a hostile thing at `path`; false when the machine cannot have it.
bool plant(const QString& path, Hostile kind, qint64 limit) {
    QDir().mkpath(QFileInfo(path).path());
    switch (kind) {
    case Hostile::ZeroDevice:
        return QFile::exists(QStringLiteral("/dev/zero")) &&
               QFile::link(QStringLiteral("/dev/zero"), path);
    case Hostile::RandomDevice:
        return QFile::exists(QStringLiteral("/dev/urandom")) &&
               QFile::link(QStringLiteral("/dev/urandom"), path);
    case Hostile::Pipe:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Hostile::Folder:
        return QDir().mkpath(path);
    case Hostile::Oversized: {
        // Sparse: costs nothing on disk, and starts like a real file.
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("{\"id\":") == 6 &&
               file.resize(limit + 1);
    }
    }
    return false;
}

SavedSession session(const char* id) {
    SavedSession s;
    s.id = QUuid::fromString(QString::fromLatin1(id));
    s.date = QDateTime::fromString(QStringLiteral("2025-03-04T08:05:03Z"), Qt::ISODate);
    s.language = QStringLiteral("auto");
    s.lines.append({QStringLiteral("hello"), s.date});
    return s;
}

class HostileFilesTest : public ::testing::Test {
protected:
    void SetUp() override { QDir(DataFolder::path()).removeRecursively(); }
    void TearDown() override {
        SessionStore::waitForDraftWrites();
        QDir(DataFolder::path()).removeRecursively();
    }

    static QString sessionsPath() { return DataFolder::filePath(QStringLiteral("sessions")); }
};

constexpr const char* goodId = "6f1c2a3b-4d5e-4f60-8a71-b2c3d4e5f607";
constexpr const char* hostileId = "9d8c7b6a-5e4f-4a3b-9c2d-1e0f9a8b7c6d";

} // namespace

TEST_F(HostileFilesTest, TheSessionStoreSkipsWhatIsNoRegularFileOrTooLarge) {
    for (const Hostile kind : allKinds) {
        SCOPED_TRACE(nameOf(kind));
        QDir(DataFolder::path()).removeRecursively();
        const SavedSession good = session(goodId);
        ASSERT_TRUE(SessionStore::save(good));
        // Named as a history file and as a hand-renamed one that keeps only
        // the start of the id, which the store opens to look inside.
        const QString named =
            sessionsPath() + QStringLiteral("/2025-03-04 09.05.03 %1.json")
                                 .arg(upperCaseUuid(QUuid::fromString(QLatin1String(hostileId))));
        const QString renamed = sessionsPath() + QStringLiteral("/9d8c mine.json");
        const QString draft = DataFolder::filePath(QStringLiteral("active_draft.json"));
        for (const QString& path : {named, renamed, draft}) {
            if (!plant(path, kind, SessionStore::maxFileBytes)) {
                GTEST_SKIP() << "cannot make a " << nameOf(kind) << " here";
            }
        }
        const auto before =
            std::array{fingerprint(named), fingerprint(renamed), fingerprint(draft)};

        EXPECT_EQ(SessionStore::loadAll(), QList<SavedSession>{good});
        EXPECT_TRUE(SessionStore::fileURL(good.id));
        // Same first four characters: both hostile files are opened and refused.
        EXPECT_FALSE(SessionStore::fileURL(
            QUuid::fromString(QLatin1String("9d8c0000-0000-4000-8000-000000000000"))));
        // The draft's name is needed for this run's draft: the thing is
        // moved aside as it is, never read, opened for long or written over.
        const SessionStore::DraftRecovery recovery = SessionStore::recoverDraft();
        EXPECT_TRUE(recovery.recovered.isEmpty());
        ASSERT_TRUE(recovery.keptAs);
        EXPECT_FALSE(recovery.keptLines);

        EXPECT_EQ(fingerprint(named), before[0]);
        EXPECT_EQ(fingerprint(renamed), before[1]);
        EXPECT_EQ(fingerprint(DataFolder::filePath(*recovery.keptAs)), before[2]);
        EXPECT_FALSE(QFileInfo::exists(draft) || QFileInfo(draft).isSymLink());
    }
}

TEST_F(HostileFilesTest, TheTermListAndSceneReadAsEmptyAndStayInPlace) {
    for (const Hostile kind : allKinds) {
        SCOPED_TRACE(nameOf(kind));
        QDir(DataFolder::path()).removeRecursively();
        const QString terms = UserTerms::filePath();
        const QString scene = ScenePrompt::filePath();
        if (!plant(terms, kind, UserTerms::maxFileBytes) ||
            !plant(scene, kind, ScenePrompt::maxFileBytes)) {
            GTEST_SKIP() << "cannot make a " << nameOf(kind) << " here";
        }
        const Fingerprint termsBefore = fingerprint(terms);
        const Fingerprint sceneBefore = fingerprint(scene);

        // The start-up order: ensure both files, then load them.
        UserTerms::ensureFile();
        ScenePrompt::ensureFile();
        EXPECT_TRUE(UserTerms::load().isEmpty());
        EXPECT_TRUE(ScenePrompt::load().isEmpty());

        EXPECT_EQ(fingerprint(terms), termsBefore);
        EXPECT_EQ(fingerprint(scene), sceneBefore);
    }
}

TEST_F(HostileFilesTest, ALinkThatEndsAtARegularFileIsFollowed) {
    const SavedSession good = session(goodId);
    ASSERT_TRUE(SessionStore::save(good));
    const QString stored = *SessionStore::fileURL(good.id);
    const QString elsewhere = DataFolder::filePath(QStringLiteral("kept-elsewhere.json"));
    ASSERT_TRUE(QFile::rename(stored, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, stored));
    EXPECT_EQ(SessionStore::loadAll(), QList<SavedSession>{good});

    const QString termsFile = DataFolder::filePath(QStringLiteral("my-terms.txt"));
    QFile file(termsFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Kafka <= Caf Ka\n");
    file.close();
    ASSERT_TRUE(QFile::link(termsFile, UserTerms::filePath()));
    EXPECT_EQ(UserTerms::load(), QStringList{QStringLiteral("Kafka <= Caf Ka")});
}

TEST_F(HostileFilesTest, TheReaderRefusesWhatIsNoRegularFileBeforeReadingIt) {
    constexpr qint64 limit = 1 << 20;
    for (const Hostile kind : {Hostile::ZeroDevice, Hostile::Pipe, Hostile::Folder}) {
        SCOPED_TRACE(nameOf(kind));
        QDir(DataFolder::path()).removeRecursively();
        const QString path = DataFolder::filePath(QStringLiteral("hostile"));
        if (!plant(path, kind, limit)) {
            GTEST_SKIP() << "cannot make a " << nameOf(kind) << " here";
        }
        // A pipe with a writer and bytes waiting: a reader that took them
        // would leave the pipe empty.
        int writer = -1;
        if (kind == Hostile::Pipe) {
            writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(::write(writer, "waiting", 7), 7);
        }

        const auto got = AtomicFile::read(path, limit);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, AtomicFile::ReadFailure::Kind::NotRegular);

        if (writer >= 0) {
            char left[16] = {};
            EXPECT_EQ(::read(writer, left, sizeof left), 7);
            EXPECT_EQ(std::string_view(left), "waiting");
            ::close(writer);
        }
    }
}
