#include "update/AppUpdateService.h"
#include "update/UpdateTempFolder.h"

#include "platform/FileDigest.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

UpdateError fileError(const std::error_code& error, const QString& path) {
    return UpdateError::fileSystem(
        QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(error.message())));
}

} // namespace

QString AppUpdateService::downloadFileName(const SemanticVersion& version) {
    // The version comes from the server: a "/" in its pre-release text must
    // not lead the file out of the download folder.
    QString name = QStringLiteral("Quillmere-") + version.description() + QStringLiteral(".dmg");
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control) {
            c = QLatin1Char('_');
        }
    }
    return name;
}

std::expected<QString, UpdateError> AppUpdateService::defaultDownloadFolder() {
    const auto base = UpdateTempFolder::path();
    if (!base) {
        return std::unexpected(UpdateError::fileSystem(base.error()));
    }
    const QString folder = *base + QStringLiteral("/QuillmereUpdates");
    if (auto made = UpdateTempFolder::makePrivateFolder(folder, false); !made) {
        return std::unexpected(UpdateError::fileSystem(made.error()));
    }
    return folder;
}

std::expected<QString, UpdateError> AppUpdateService::download(const AppReleaseManifest& manifest,
                                                               const QString& requestedFolder,
                                                               const UpdateProgress& progress,
                                                               std::stop_token stop) const {
    QString folder = requestedFolder;
    if (folder.isEmpty()) {
        const auto made = defaultDownloadFolder();
        if (!made) {
            return std::unexpected(made.error());
        }
        folder = *made;
    } else {
        std::error_code error;
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
        if (error) {
            return std::unexpected(fileError(error, folder));
        }
    }

    const QString finalName = downloadFileName(manifest.version);
    const QString finalPath = QDir(folder).filePath(finalName);
    const QString partPath = QDir(folder).filePath(
        QLatin1Char('.') + finalName + QLatin1Char('.') +
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".part"));
    const auto fail = [&](UpdateError error) -> std::expected<QString, UpdateError> {
        QFile::remove(partPath);
        return std::unexpected(std::move(error));
    };

    const std::int64_t limit =
        std::min(manifest.expectedSize.value_or(maxDownloadBytes), maxDownloadBytes);
    if (auto got = transport_->downloadFile(manifest.downloadURL, partPath, limit, progress, stop);
        !got) {
        return fail(got.error());
    }

    if (manifest.expectedSHA256 && !manifest.expectedSHA256->isEmpty()) {
        const auto digest = FileDigest::sha256HexOfFile(partPath);
        if (!digest) {
            return fail(UpdateError::fileSystem(digest.error()));
        }
        const QString actual = digest->toLower();
        if (actual != manifest.expectedSHA256->toLower()) {
            return fail(UpdateError::checksumMismatch(*manifest.expectedSHA256, actual));
        }
    }

    // rename() replaces an earlier image of the same version in one step.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partPath).toStdString(),
                            QFile::encodeName(finalPath).toStdString(), error);
    if (error) {
        return fail(fileError(error, finalPath));
    }
    return finalPath;
}
