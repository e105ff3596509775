#include "audio/ModelFileDownload.h"

#include "data/FolderHandle.h"
#include "platform/HttpClient.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ModelFileDownload {

using LocalASRModelManager::DownloadError;
using Kind = LocalASRModelManager::DownloadError::Kind;
using namespace std::chrono_literals;

namespace {

constexpr double mebibyte = 1048576.0;
constexpr auto reportInterval = 120ms;
constexpr std::int64_t maxUnverifiedFileBytes = 1024LL * 1024 * 1024;

DownloadError fileError(const QString& what) {
    return DownloadError{.kind = Kind::FileSystem, .context = what};
}

// Removes the temporary file however the fetch ends, unless it took the
// target's name.
class TemporaryFile {
public:
    TemporaryFile(int folder, QString folderPath, QString name)
        : folder_(folder), path_(folderPath + QLatin1Char('/') + name),
          name_(QFile::encodeName(name)) {}
    ~TemporaryFile() {
        if (!renamed_) {
            ::unlinkat(folder_, name_.constData(), 0);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const QString& path() const { return path_; }

    // Made new, for the owner alone; a link under its name is not followed.
    int create() {
        return ::openat(folder_, name_.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    }
    // Over whatever holds the target's name: a file, or a link, which is
    // replaced rather than written through.
    bool renameTo(const QString& target) {
        renamed_ = ::renameat(folder_, name_.constData(), folder_,
                              QFile::encodeName(target).constData()) == 0;
        return renamed_;
    }

private:
    int folder_;
    QString path_;
    QByteArray name_;
    bool renamed_ = false;
};

// ".tokens.txt.1A2B3C4D.part": hidden, named after the target, never reused.
QString temporaryName(const QString& fileName) {
    const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
    return QLatin1Char('.') + fileName + QLatin1Char('.') + suffix + QStringLiteral(".part");
}

std::expected<void, DownloadError> verifyDigest(const Job& job, const QString& path,
                                                const LocalASRModelManager::Progress& onProgress) {
    if (onProgress) {
        onProgress(QStringLiteral("正在校验 %1 数字指纹（SHA-256）…").arg(job.file.name), 0.99);
    }
    auto digest = LocalASRModelManager::sha256HexOfFile(path);
    if (!digest) {
        return std::unexpected(fileError(digest.error()));
    }
    if (digest->toLower() != job.file.sha256.toLower()) {
        return std::unexpected(DownloadError{.kind = Kind::HashMismatch, .context = job.file.name});
    }
    return {};
}

} // namespace

std::pair<QString, double> progressReport(const Job& job, std::int64_t received,
                                          std::int64_t announced, double elapsedSeconds) {
    // A reply without a length still shows the built-in size.
    const std::int64_t expected = std::max(announced, job.file.size);
    const std::int64_t done = job.bytesBefore + received;
    const std::int64_t total = std::max(job.totalBytes, job.bytesBefore + expected);
    const double speed = double(received) / mebibyte / std::max(elapsedSeconds, 0.25);
    const QString text = QStringLiteral("正在下载离线语音引擎 %1 / %2 MB（%3 MB/s · %4）")
                             .arg(double(done) / mebibyte, 0, 'f', 1)
                             .arg(double(total) / mebibyte, 0, 'f', 0)
                             .arg(speed, 0, 'f', 1)
                             .arg(job.hostLabel);
    const double fraction = double(done) / (total < 2 ? 1.0 : double(total));
    return {text, std::clamp(fraction, 0.01, 0.985)};
}

std::expected<void, DownloadError>
fetch(const Job& job, const LocalASRModelManager::Progress& onProgress, std::stop_token stop) {
    // Every file is made and moved inside the folder reached without
    // following links: a "models" that is a link takes nothing elsewhere.
    const auto handle = FolderHandle::open(job.targetDirectory);
    if (!handle) {
        return std::unexpected(fileError(handle.error()));
    }
    const QDir folder(job.targetDirectory);
    const QString target = folder.filePath(job.file.name);
    if (QFile::exists(target)) {
        if (!job.verify) {
            return {};
        }
        auto digest = LocalASRModelManager::sha256HexOfFile(target);
        if (digest && digest->toLower() == job.file.sha256.toLower()) {
            return {};
        }
    }

    const QUrl address = job.baseURL.resolved(QUrl(job.file.name));
    if (!address.isValid() || address.host().isEmpty()) {
        return std::unexpected(DownloadError{.kind = Kind::InvalidMirrorURL});
    }

    TemporaryFile temporary(handle->fd(), folder.path(), temporaryName(job.file.name));
    const int fd = temporary.create();
    if (fd < 0) {
        const int error = errno;
        return std::unexpected(fileError(temporary.path() + QStringLiteral("：") +
                                         QString::fromLocal8Bit(std::strerror(error))));
    }
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::unexpected(
            fileError(temporary.path() + QStringLiteral("：") + out.errorString()));
    }

    HttpClient::Request request{
        .url = address,
        .headers = {{"User-Agent", "Quillmere-macOS/1.0"}},
        .connectTimeout = 30s,
        .totalTimeout = 1800s,
        .idleTimeout = 30s,
        .followRedirects = true,
        // A verified file has one right size, and a longer body cannot match
        // its digest; an unverified one still may not fill the disk.
        .maxBodyBytes = job.verify && job.file.size > 0 ? job.file.size : maxUnverifiedFileBytes,
    };
    std::optional<int> refusedStatus;
    bool writeFailed = false;
    const HttpClient::DataSink sink = [&](int status, QByteArrayView chunk) {
        if (status < 200 || status > 299) {
            refusedStatus = status;
            return false;
        }
        if (out.write(chunk.data(), chunk.size()) != chunk.size()) {
            writeFailed = true;
            return false;
        }
        return true;
    };
    const auto startedAt = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> lastReport;
    const HttpClient::Progress progress = [&](std::int64_t received, std::int64_t announced) {
        if (received <= 0 || !onProgress) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (lastReport && now - *lastReport < reportInterval) {
            return;
        }
        lastReport = now;
        const auto [text, fraction] = progressReport(
            job, received, announced, std::chrono::duration<double>(now - startedAt).count());
        onProgress(text, fraction);
    };

    auto response = HttpClient::stream(request, sink, stop, progress);
    if (stop.stop_requested()) {
        return std::unexpected(DownloadError{.kind = Kind::Cancelled});
    }
    if (!response) {
        if (refusedStatus) {
            return std::unexpected(DownloadError{
                .kind = Kind::HttpStatus, .code = *refusedStatus, .context = job.hostLabel});
        }
        if (writeFailed) {
            return std::unexpected(
                fileError(temporary.path() + QStringLiteral("：") + out.errorString()));
        }
        if (response.error().kind == HttpClient::Error::Kind::Cancelled) {
            return std::unexpected(DownloadError{.kind = Kind::Cancelled});
        }
        return std::unexpected(DownloadError{.kind = Kind::Network,
                                             .context = response.error().summary(),
                                             .detail = response.error().technicalDetail()});
    }
    if (!response->isSuccess()) {
        return std::unexpected(DownloadError{
            .kind = Kind::HttpStatus, .code = response->status, .context = job.hostLabel});
    }
    if (!out.flush()) {
        return std::unexpected(
            fileError(temporary.path() + QStringLiteral("：") + out.errorString()));
    }
    out.close();

    if (job.verify) {
        if (auto verified = verifyDigest(job, temporary.path(), onProgress); !verified) {
            return verified;
        }
    }
    if (!temporary.renameTo(job.file.name)) {
        return std::unexpected(fileError(QStringLiteral("无法写入 ") + target));
    }
    return {};
}

} // namespace ModelFileDownload
