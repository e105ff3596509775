#pragma once

#include "update/AppReleaseManifest.h"
#include "update/AppUpdateTransport.h"
#include "update/UpdateCheckResult.h"
#include "update/UpdateError.h"
#include "update/UpdateProgress.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>

// Asks the maker's update service for its current release and downloads the
// disk image. A plain value: build one per check or download. check() and
// download() block; run them on a worker thread.
class AppUpdateService {
public:
    using UpdateError = ::UpdateError;

    // Against the service base address, over HTTP.
    AppUpdateService();
    // Without a transport, the HTTP transport is used.
    explicit AppUpdateService(QUrl serverBaseURL,
                              std::shared_ptr<const AppUpdateTransport> transport = {});

    const QUrl& serverBaseURL() const { return serverBaseURL_; }

    // Fetches "api/public/config" under the base address. A running version
    // that does not parse counts as 1.0.0.
    std::expected<UpdateCheckResult, UpdateError> check(const QString& currentVersion,
                                                        std::stop_token stop = {}) const;

    // A release image is well under this; a download never writes more.
    static constexpr std::int64_t maxDownloadBytes = 1024LL * 1024 * 1024;

    // Streams the manifest's disk image into a hidden part file in `folder`
    // (empty: defaultDownloadFolder()), checks its SHA-256 when the manifest
    // carries one, and only then names it "Quillmere-<version>.dmg", replacing
    // an earlier file of that name. Returns the final path. A body longer than
    // the manifest's announced size or than maxDownloadBytes fails with
    // DownloadTooLarge. Every failure removes the part file.
    std::expected<QString, UpdateError> download(const AppReleaseManifest& manifest,
                                                 const QString& folder,
                                                 const UpdateProgress& progress,
                                                 std::stop_token stop = {}) const;

    // "QuillmereUpdates" in the user's private temporary folder, made when
    // missing.
    static std::expected<QString, UpdateError> defaultDownloadFolder();

    // The file name a manifest's image gets.
    static QString downloadFileName(const SemanticVersion& version);

    // What the views show of a manifest is bounded here, before it reaches
    // them: a version text of more than this many characters, or one with a
    // control character or a blank inside, is no version; longer notes are
    // cut with "…".
    static constexpr qsizetype maxVersionLength = 64;
    static constexpr qsizetype maxReleaseNotesLength = 20000;
    static std::expected<AppReleaseManifest, UpdateError> parseManifest(const QByteArray& body,
                                                                        const QUrl& baseURL);

    // An absolute http(s) address as written, or a path resolved under the
    // base address (which counts as a folder).
    static std::optional<QUrl> resolveDownloadURL(const QString& text, const QUrl& baseURL);

private:
    QUrl serverBaseURL_;
    std::shared_ptr<const AppUpdateTransport> transport_;
};
