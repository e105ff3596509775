#include "app/HistorySearch.h"

#include "app/MainThreadPost.h"
#include "data/HistoryLineSearch.h"
#include "data/SessionStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files a thread takes at a time, and how often at most a thread hands what
// it found to the main thread, which filters the list again each time.
constexpr std::size_t filesPerTake = 8;
constexpr qint64 handOverEveryMs = 40;

// The whole file into `buffer` (regular files up to the store's limit
// only, never blocking on anything else); its stamp, or none.
std::optional<FileStamp> readWhole(const QString& path, std::string& buffer) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<FileStamp> stamp;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size <= SessionStore::maxFileBytes) {
        buffer.resize(std::size_t(info.st_size));
        std::size_t filled = 0;
        bool failed = false;
        while (filled < buffer.size()) {
            const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                failed = got < 0;
                break;
            }
            filled += std::size_t(got);
        }
        buffer.resize(filled);
        if (!failed) {
            stamp = FileStamp::of(info);
        }
    }
    ::close(fd);
    return stamp;
}

struct Job {
    QString folder;
    QString query;
    std::optional<HistoryLineSearch::Needle> needle; // none when only decoding can tell
    std::vector<HistorySearch::Target> targets;
    std::atomic<std::size_t> next = 0;
    std::atomic<int> threadsLeft = 0;
    std::stop_token stop;
    quint64 generation = 0;

    bool matches(const HistorySearch::Target& target, std::string& buffer) const {
        const auto stamp = readWhole(folder + QLatin1Char('/') + target.fileName, buffer);
        if (!stamp) {
            return false;
        }
        if (needle && !needle->mayBeInFile(buffer)) {
            return false;
        }
        // The quick way trusts the listing's count of lines, which holds only
        // for the file as it was listed.
        if (*stamp == target.stamp && needle) {
            const auto verdict = HistoryLineSearch::linesContain(buffer, *needle, target.lineCount);
            if (verdict != HistoryLineSearch::Verdict::Unsure) {
                return verdict == HistoryLineSearch::Verdict::Match;
            }
        }
        return HistoryLineSearch::decodedLinesContain(
            QByteArray::fromRawData(buffer.data(), qsizetype(buffer.size())), query);
    }
};

} // namespace

HistorySearch::HistorySearch(QObject* parent) : QObject(parent) {
    pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
}

HistorySearch::~HistorySearch() {
    stop();
    pool_.waitForDone();
}

void HistorySearch::stop() {
    stop_.request_stop();
    stop_ = std::stop_source();
    ++generation_;
    if (running_ != 0) {
        running_ = 0;
        Q_EMIT runningChanged();
    }
}

void HistorySearch::search(const QString& query, std::vector<Target> targets) {
    if (query != query_) {
        stop();
        query_ = query;
    }
    if (targets.empty() || query.isEmpty()) {
        return;
    }
    auto job = std::make_shared<Job>();
    job->folder = SessionStore::sessionsFolder();
    job->query = query;
    // A query with a broken surrogate has no UTF-8 to look for.
    if (query.isValidUtf16()) {
        const QByteArray utf8 = query.toUtf8();
        job->needle.emplace(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
    job->targets = std::move(targets);
    job->stop = stop_.get_token();
    job->generation = generation_;
    const int threads =
        int(std::min<std::size_t>(std::size_t(pool_.maxThreadCount()),
                                  (job->targets.size() + filesPerTake - 1) / filesPerTake));
    job->threadsLeft = threads;
    if (++running_ == 1) {
        Q_EMIT runningChanged();
    }
    const QPointer<HistorySearch> self(this);
    for (int i = 0; i < threads; ++i) {
        pool_.start([job, self] {
            std::string buffer;
            QStringList found;
            QElapsedTimer sinceHandOver;
            sinceHandOver.start();
            const auto handOver = [&] {
                postToMainThread(self, [names = std::move(found),
                                        generation = job->generation](HistorySearch& search) {
                    if (generation == search.generation_) {
                        Q_EMIT search.matched(names);
                    }
                });
                found = {};
                sinceHandOver.restart();
            };
            while (!job->stop.stop_requested()) {
                const std::size_t first = job->next.fetch_add(filesPerTake);
                if (first >= job->targets.size()) {
                    break;
                }
                const std::size_t end = std::min(first + filesPerTake, job->targets.size());
                for (std::size_t i = first; i < end && !job->stop.stop_requested(); ++i) {
                    if (job->matches(job->targets[i], buffer)) {
                        found.append(job->targets[i].fileName);
                    }
                }
                if (!found.isEmpty() && sinceHandOver.elapsed() >= handOverEveryMs) {
                    handOver();
                }
            }
            if (!found.isEmpty()) {
                handOver();
            }
            if (--job->threadsLeft == 0) {
                postToMainThread(self, [generation = job->generation](HistorySearch& search) {
                    search.finishOne(generation);
                });
            }
        });
    }
}

void HistorySearch::finishOne(quint64 generation) {
    if (generation != generation_ || running_ == 0) {
        return;
    }
    if (--running_ == 0) {
        Q_EMIT runningChanged();
    }
}
