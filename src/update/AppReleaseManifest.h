#pragma once

#include "update/SemanticVersion.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

// What the update service announces about its current release.
struct AppReleaseManifest {
    SemanticVersion version;
    QUrl downloadURL;                      // absolute address of the disk image
    std::optional<QUrl> fullDownloadURL;   // carried for display, never downloaded
    QString releaseNotes;                  // possibly empty
    std::optional<QString> expectedSHA256; // 64 lower-case characters when present
    // The image's length in bytes ("dmg_size"), when announced: a download
    // that runs past it is refused.
    std::optional<std::int64_t> expectedSize{};

    friend bool operator==(const AppReleaseManifest&, const AppReleaseManifest&) = default;
};
