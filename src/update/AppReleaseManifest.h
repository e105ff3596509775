#pragma once

#include "update/SemanticVersion.h"

#include <QString>
#include <QUrl>

#include <optional>

// What the update service announces about its current release.
struct AppReleaseManifest {
    SemanticVersion version;
    QUrl downloadURL;                      // absolute address of the disk image
    std::optional<QUrl> fullDownloadURL;   // carried for display, never downloaded
    QString releaseNotes;                  // possibly empty
    std::optional<QString> expectedSHA256; // 64 lower-case characters when present

    friend bool operator==(const AppReleaseManifest&, const AppReleaseManifest&) = default;
};
