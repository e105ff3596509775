#pragma once

#include "update/UpdateError.h"
#include "update/UpdateProgress.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <expected>
#include <stop_token>

// The HTTP side of the update service. Calls block: run them on a worker
// thread. Every failure is already an UpdateError: an HTTP status outside
// 2xx is HttpStatus, a stop request Cancelled, a local file problem
// FileSystem, and any other network failure ServerUnreachable.
class AppUpdateTransport {
public:
    virtual ~AppUpdateTransport() = default;

    // The body at `url`.
    virtual std::expected<QByteArray, UpdateError> fetchData(const QUrl& url,
                                                             std::stop_token stop) const = 0;

    // Streams the body at `url` into a new file at `destination`, which must
    // not exist yet. A body that announces or reaches more than `maxBytes`
    // fails with DownloadTooLarge, having written at most `maxBytes`. On
    // failure the caller removes whatever was written.
    virtual std::expected<void, UpdateError>
    downloadFile(const QUrl& url, const QString& destination, std::int64_t maxBytes,
                 const UpdateProgress& progress, std::stop_token stop) const = 0;
};

// The transport on HttpClient. Redirects are followed; both time-outs apply to
// connecting and to silence on an open connection. Each request also has a
// limit on its whole length, so that a server that sends a byte now and then
// (never silent for long) cannot hold a check or a download for days.
class URLSessionUpdateTransport final : public AppUpdateTransport {
public:
    // Disk writes happen in blocks of at least this many bytes, and progress
    // is reported once per block.
    static constexpr qsizetype writeBlockBytes = 0x40000;
    // The configuration document is a few hundred bytes of JSON.
    static constexpr std::int64_t maxManifestBytes = 1024 * 1024;

    std::chrono::milliseconds fetchTimeout{std::chrono::seconds(8)};
    std::chrono::milliseconds downloadTimeout{std::chrono::seconds(120)};
    // The document is a few hundred bytes: a check that has not got it in
    // this time will not.
    std::chrono::milliseconds fetchTotalLimit{std::chrono::seconds(30)};
    // A release image of a few hundred megabytes arrives well within this
    // even on a slow line.
    std::chrono::milliseconds downloadTotalLimit{std::chrono::hours(1)};

    std::expected<QByteArray, UpdateError> fetchData(const QUrl& url,
                                                     std::stop_token stop) const override;

    // Reports min(written / announced length, 0.99) after each block when the
    // server announced a length, and 1.0 once everything is on disk.
    std::expected<void, UpdateError> downloadFile(const QUrl& url, const QString& destination,
                                                  std::int64_t maxBytes,
                                                  const UpdateProgress& progress,
                                                  std::stop_token stop) const override;
};
