#include "update/AppUpdateTransport.h"

#include "platform/HttpClient.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace {

bool isSuccessStatus(int status) {
    return status >= 200 && status < 300;
}

UpdateError fromHttp(const HttpClient::Error& error) {
    if (error.kind == HttpClient::Error::Kind::Cancelled) {
        return UpdateError::cancelled();
    }
    return UpdateError::serverUnreachable(error.reason());
}

} // namespace

std::expected<QByteArray, UpdateError>
URLSessionUpdateTransport::fetchData(const QUrl& url, std::stop_token stop) const {
    const auto response = HttpClient::perform({.url = url,
                                               .connectTimeout = fetchTimeout,
                                               .totalTimeout = fetchTotalLimit,
                                               .idleTimeout = fetchTimeout,
                                               .followRedirects = true,
                                               .maxBodyBytes = maxManifestBytes},
                                              stop);
    if (!response) {
        // A document that large cannot be the service's configuration.
        if (response.error().kind == HttpClient::Error::Kind::TooLarge) {
            return std::unexpected(UpdateError::invalidManifest());
        }
        return std::unexpected(fromHttp(response.error()));
    }
    if (!response->isSuccess()) {
        return std::unexpected(UpdateError::httpStatus(response->status));
    }
    return response->body;
}

std::expected<void, UpdateError>
URLSessionUpdateTransport::downloadFile(const QUrl& url, const QString& destination,
                                        std::int64_t maxBytes, const UpdateProgress& progress,
                                        std::stop_token stop) const {
    QFile file(destination);
    QByteArray buffer;
    buffer.reserve(writeBlockBytes);
    std::int64_t announced = 0;
    std::int64_t written = 0;
    std::optional<int> refusedStatus;
    std::optional<QString> fileError;
    bool announcedTooLarge = false;

    // The file is made only once the status is known to be good, and only as
    // a new file: nothing that already sits at that name is followed or
    // overwritten.
    const auto openFile = [&] {
        if (file.isOpen()) {
            return true;
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFile::ReadOwner | QFile::WriteOwner)) {
            fileError = file.errorString();
            return false;
        }
        return true;
    };
    const auto writeBuffer = [&] {
        if (buffer.isEmpty()) {
            return true;
        }
        if (file.write(buffer) != buffer.size()) {
            fileError = file.errorString();
            return false;
        }
        written += buffer.size();
        buffer.resize(0); // keeps the reserved capacity
        return true;
    };

    const auto sink = [&](int status, QByteArrayView chunk) {
        if (stop.stop_requested()) {
            return false;
        }
        if (!isSuccessStatus(status)) {
            refusedStatus = status;
            return false;
        }
        // A length announced beyond the limit is refused before a byte is
        // written; a body that runs past it is stopped by the client.
        if (announced > maxBytes) {
            announcedTooLarge = true;
            return false;
        }
        if (!openFile()) {
            return false;
        }
        buffer.append(chunk);
        if (buffer.size() >= writeBlockBytes) {
            if (!writeBuffer()) {
                return false;
            }
            if (announced > 0) {
                progress.report(std::clamp(double(written) / double(announced), 0.0, 0.99));
            }
        }
        return true;
    };

    const auto response = HttpClient::stream(
        {.url = url,
         .connectTimeout = downloadTimeout,
         .totalTimeout = downloadTotalLimit,
         .idleTimeout = downloadTimeout,
         .followRedirects = true,
         .maxBodyBytes = maxBytes},
        sink, stop, [&](std::int64_t, std::int64_t total) { announced = total; });

    if (!response) {
        if (response.error().kind == HttpClient::Error::Kind::Cancelled) {
            return std::unexpected(UpdateError::cancelled());
        }
        if (announcedTooLarge || response.error().kind == HttpClient::Error::Kind::TooLarge) {
            return std::unexpected(UpdateError::downloadTooLarge(HttpClient::sizeText(maxBytes)));
        }
        if (refusedStatus) {
            return std::unexpected(UpdateError::httpStatus(*refusedStatus));
        }
        if (fileError) {
            return std::unexpected(UpdateError::fileSystem(*fileError));
        }
        return std::unexpected(fromHttp(response.error()));
    }
    if (!response->isSuccess()) {
        return std::unexpected(UpdateError::httpStatus(response->status));
    }
    if (!openFile() || !writeBuffer()) {
        return std::unexpected(UpdateError::fileSystem(*fileError));
    }
    if (!file.flush()) {
        return std::unexpected(UpdateError::fileSystem(file.errorString()));
    }
    file.close();
    progress.report(1.0);
    return {};
}
