#pragma once

#include <QString>

// The one error of the updater: checking, downloading and staging. Three more
// kinds than the service's own table: a cancellation (never shown as a
// failure), a local file error, passed on with the system's own message, and
// a download that ran past its announced size or the size limit.
struct UpdateError {
    enum class Kind {
        ServerUnreachable,         // text: the network layer's message
        HttpStatus,                // status
        ChecksumMismatch,          // expected, actual
        InstallVerificationFailed, // text: what failed
        InvalidManifest,
        Cancelled,
        FileSystem,       // text: the system's message
        DownloadTooLarge, // text: the limit that was passed, as the user reads it
    };

    Kind kind = Kind::InvalidManifest;
    QString text{};
    int status = 0;
    QString expected{};
    QString actual{};

    static UpdateError serverUnreachable(QString text) {
        return {.kind = Kind::ServerUnreachable, .text = std::move(text)};
    }
    static UpdateError httpStatus(int status) {
        return {.kind = Kind::HttpStatus, .status = status};
    }
    static UpdateError checksumMismatch(QString expected, QString actual) {
        return {.kind = Kind::ChecksumMismatch,
                .expected = std::move(expected),
                .actual = std::move(actual)};
    }
    static UpdateError installVerificationFailed(QString text) {
        return {.kind = Kind::InstallVerificationFailed, .text = std::move(text)};
    }
    static UpdateError invalidManifest() { return {.kind = Kind::InvalidManifest}; }
    static UpdateError cancelled() { return {.kind = Kind::Cancelled}; }
    static UpdateError fileSystem(QString text) {
        return {.kind = Kind::FileSystem, .text = std::move(text)};
    }
    static UpdateError downloadTooLarge(QString limit) {
        return {.kind = Kind::DownloadTooLarge, .text = std::move(limit)};
    }

    bool isCancellation() const { return kind == Kind::Cancelled; }

    // The text the user sees.
    QString description() const;

    friend bool operator==(const UpdateError&, const UpdateError&) = default;
};
