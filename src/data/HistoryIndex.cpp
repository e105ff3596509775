#include "data/HistoryIndex.h"

#include "data/AtomicFile.h"
#include "data/DataFolder.h"
#include "data/DataLogging.h"
#include "data/SessionStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Below this many files to read, reading on more than one thread costs more
// than it saves.
constexpr std::size_t filesForHelpers = 32;
constexpr int maxHelpers = 3;
// Below this many files, one thread looks at them all sooner.
constexpr std::size_t filesForSharedLook = 1024;
constexpr qint64 progressEveryMs = 250;
constexpr qint64 maxCacheBytes = 64LL * 1024 * 1024;

// The folder's entries whose names end in ".json", whatever they are, each
// with what tells whether it changed and why it cannot be read when that
// shows without opening it. Entries that go while they are listed are left
// out. Empty when the folder cannot be listed.
struct Inspected {
    QString name;
    FileStamp stamp;
    QString skipReason; // empty for a regular file to read
};

// One entry, looked up inside the open folder: a link is followed only when
// it is one, so most entries cost one call and no walk of the whole path.
std::optional<Inspected> inspect(int folder, const char* native) {
    struct stat link {};
    if (::fstatat(folder, native, &link, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    struct stat info = link;
    if (S_ISLNK(link.st_mode) && ::fstatat(folder, native, &info, 0) != 0) {
        const int error = errno;
        return Inspected{{},
                         FileStamp::of(link),
                         error == ENOENT ? QStringLiteral("a link that leads nowhere")
                                         : QString::fromLocal8Bit(std::strerror(error))};
    }
    Inspected found{{}, FileStamp::of(info), {}};
    if (S_ISDIR(info.st_mode)) {
        found.skipReason = S_ISLNK(link.st_mode) ? QStringLiteral("a link to a folder")
                                                 : QStringLiteral("a folder");
    } else if (!S_ISREG(info.st_mode)) {
        found.skipReason = QStringLiteral("not a regular file");
    } else if (info.st_size > SessionStore::maxFileBytes) {
        found.skipReason = QStringLiteral("larger than %1 bytes").arg(SessionStore::maxFileBytes);
    }
    return found;
}

std::vector<Inspected> jsonEntries(const QString& folder) {
    std::vector<Inspected> entries;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return entries;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::string_view(entry->d_name).ends_with(".json")) {
            names.emplace_back(entry->d_name);
        }
    }
    // Looking at ten thousand files one after the other is most of what
    // opening the history browser waits for; a long folder is shared out.
    std::vector<std::optional<Inspected>> found(names.size());
    const int fd = ::dirfd(dir);
    const auto inspectEvery = [&](std::size_t first, std::size_t step) {
        for (std::size_t i = first; i < names.size(); i += step) {
            found[i] = inspect(fd, names[i].c_str());
            if (found[i]) {
                found[i]->name = QFile::decodeName(names[i].c_str());
            }
        }
    };
    const std::size_t helpers =
        names.size() < filesForSharedLook
            ? 0
            : std::size_t(std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, maxHelpers));
    {
        std::vector<std::jthread> threads;
        for (std::size_t k = 1; k <= helpers; ++k) {
            threads.emplace_back(inspectEvery, k, helpers + 1);
        }
        inspectEvery(0, helpers + 1);
    }
    ::closedir(dir);
    entries.reserve(found.size());
    for (auto& entry : found) {
        if (entry) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

struct Pending {
    QString name;
    FileStamp stamp;
};

// Reads and decodes one file. None when it went between listing and reading.
std::optional<HistoryIndex::Record> readRecord(const QString& folder, const Pending& file) {
    const auto bytes =
        AtomicFile::read(folder + QLatin1Char('/') + file.name, SessionStore::maxFileBytes);
    if (!bytes) {
        if (bytes.error().kind == AtomicFile::ReadFailure::Kind::Missing) {
            return std::nullopt;
        }
        // The reader has logged its refusal already.
        return HistoryIndex::Record{
            .stamp = file.stamp, .skipped = {bytes.error().detail}, .logged = true};
    }
    auto session = SavedSession::decode(*bytes);
    if (!session) {
        return HistoryIndex::Record{.stamp = file.stamp,
                                    .skipped = {session.error().description()}};
    }
    return HistoryIndex::Record{.stamp = file.stamp,
                                .entry = HistoryEntry::describe(*session, file.name, file.stamp)};
}

} // namespace

HistoryIndex::HistoryIndex(QString sessionsFolder, QString cacheFile)
    : folder_(std::move(sessionsFolder)), cacheFile_(std::move(cacheFile)) {}

HistoryIndex HistoryIndex::forDataFolder() {
    return HistoryIndex(SessionStore::sessionsFolder(),
                        DataFolder::filePath(QStringLiteral("history-index.cbor")));
}

std::optional<QList<HistoryEntry>> HistoryIndex::refresh(std::stop_token stop,
                                                         const Progress& progress) {
    bool changed = false;
    if (!cacheLoaded_) {
        cacheLoaded_ = true;
        // A cache that could not be read is written anew even when no file
        // changed.
        changed = !loadCache();
    }

    std::vector<Pending> toRead;
    const std::vector<Inspected> entries = jsonEntries(folder_);
    qsizetype known = 0;
    for (const Inspected& found : entries) {
        const auto record = records_.constFind(found.name);
        if (record != records_.constEnd()) {
            ++known;
            if (record->stamp == found.stamp) {
                continue;
            }
        }
        if (found.skipReason.isEmpty()) {
            toRead.push_back({found.name, found.stamp});
        } else {
            records_.insert(found.name,
                            Record{.stamp = found.stamp, .skipped = {found.skipReason}});
            changed = true;
        }
    }
    // Names are listed once each: when every record was listed, none went.
    if (known != records_.size()) {
        QSet<QString> present;
        present.reserve(qsizetype(entries.size()));
        for (const Inspected& found : entries) {
            present.insert(found.name);
        }
        for (auto it = records_.begin(); it != records_.end();) {
            if (present.contains(it.key())) {
                ++it;
            } else {
                it = records_.erase(it);
                changed = true;
            }
        }
    }

    if (!toRead.empty()) {
        changed = true;
        std::atomic<std::size_t> next = 0;
        std::mutex doneMutex;
        std::vector<std::pair<QString, std::optional<Record>>> done;
        const auto readSome = [&](const std::function<bool()>& pause) {
            while (!stop.stop_requested() && !(pause && pause())) {
                const std::size_t index = next++;
                if (index >= toRead.size()) {
                    return;
                }
                auto record = readRecord(folder_, toRead[index]);
                const std::scoped_lock lock(doneMutex);
                done.emplace_back(toRead[index].name, std::move(record));
            }
        };
        const auto takeDone = [&] {
            const std::scoped_lock lock(doneMutex);
            for (auto& [name, record] : done) {
                if (record) {
                    records_.emplace(name, std::move(*record));
                } else {
                    records_.remove(name);
                }
                ++filesRead_;
            }
            done.clear();
        };
        std::vector<std::jthread> helpers;
        if (toRead.size() >= filesForHelpers) {
            const int count =
                std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, maxHelpers);
            for (int i = 0; i < count; ++i) {
                helpers.emplace_back([&] { readSome({}); });
            }
        }
        // This thread reads too, and now and then shows what has been read.
        QElapsedTimer sinceProgress;
        sinceProgress.start();
        const auto progressDue = [&] {
            return progress && sinceProgress.elapsed() >= progressEveryMs;
        };
        while (next < toRead.size() && !stop.stop_requested()) {
            readSome(progressDue);
            if (progressDue()) {
                takeDone();
                progress(sortedEntries());
                sinceProgress.restart();
            }
        }
        helpers.clear();
        takeDone();
#if defined(__GLIBC__)
        // The helpers' arenas hold what decoding took; give it back.
        if (toRead.size() >= filesForHelpers) {
            malloc_trim(0);
        }
#endif
    }

    logSkipped();
    if (changed) {
        writeCache();
    }
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    // Unchanged, the list handed out before is handed out again: it shares
    // its data with that one, which tells a caller at once that nothing
    // changed.
    if (changed || !sorted_) {
        sorted_ = sortedEntries();
    }
    return *sorted_;
}

QList<HistoryEntry> HistoryIndex::sortedEntries() const {
    QList<HistoryEntry> entries;
    entries.reserve(records_.size());
    for (const Record& record : records_) {
        if (record.entry) {
            entries.append(*record.entry);
        }
    }
    std::sort(entries.begin(), entries.end(), listsBefore);
    return entries;
}

void HistoryIndex::logSkipped() {
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if (!it->entry && !it->logged) {
            qCWarning(lcData).noquote()
                << "history file skipped:" << folder_ + QLatin1Char('/') + it.key() << "-"
                << it->skipped.reason;
            it->logged = true;
        }
    }
}

bool HistoryIndex::loadCache() {
    const auto bytes = AtomicFile::read(cacheFile_, maxCacheBytes);
    if (!bytes) {
        return bytes.error().kind == AtomicFile::ReadFailure::Kind::Missing;
    }
    QString why;
    if (auto records = decodeCache(*bytes, &why)) {
        records_ = std::move(*records);
        return true;
    }
    qCWarning(lcData).noquote() << "history index" << cacheFile_
                                << "unreadable, reading every session again:" << why;
    return false;
}

void HistoryIndex::writeCache() {
    // Without a data folder there is no history to describe.
    if (!QFileInfo(cacheFile_).dir().exists()) {
        return;
    }
    if (const auto failure = AtomicFile::write(cacheFile_, encodeCache(records_))) {
        qCWarning(lcData).noquote() << "history index not written:" << *failure;
    }
}
