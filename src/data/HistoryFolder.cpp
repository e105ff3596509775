#include "data/HistoryFolder.h"

#include "data/SessionStore.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>

namespace {

// Below this many files, one thread looks at them all sooner.
constexpr std::size_t filesForSharedLook = 1024;
constexpr int maxHelpers = 3;

// One entry, looked up inside the open folder: a link is followed only when
// it is one, so most entries cost one call and no walk of the whole path.
std::optional<HistoryFolder::Entry> inspect(int folder, const char* native) {
    struct stat link {};
    if (::fstatat(folder, native, &link, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    struct stat info = link;
    if (S_ISLNK(link.st_mode) && ::fstatat(folder, native, &info, 0) != 0) {
        const int error = errno;
        return HistoryFolder::Entry{{},
                                    FileStamp::of(link),
                                    error == ENOENT ? QStringLiteral("a link that leads nowhere")
                                                    : QString::fromLocal8Bit(std::strerror(error))};
    }
    HistoryFolder::Entry found{{}, FileStamp::of(info), {}};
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

} // namespace

std::vector<HistoryFolder::Entry> HistoryFolder::jsonEntries(const QString& folder) {
    std::vector<Entry> entries;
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
    std::vector<std::optional<Entry>> found(names.size());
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
