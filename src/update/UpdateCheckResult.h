#pragma once

#include "update/AppReleaseManifest.h"
#include "update/SemanticVersion.h"

#include <optional>
#include <utility>

// The answer of one update check.
struct UpdateCheckResult {
    enum class Kind { UpToDate, UpdateAvailable };

    Kind kind = Kind::UpToDate;
    SemanticVersion current;                  // the running version
    std::optional<AppReleaseManifest> latest; // set exactly when an update is available

    static UpdateCheckResult upToDate(SemanticVersion current) {
        return {Kind::UpToDate, std::move(current), std::nullopt};
    }
    static UpdateCheckResult updateAvailable(SemanticVersion current, AppReleaseManifest latest) {
        return {Kind::UpdateAvailable, std::move(current), std::move(latest)};
    }

    friend bool operator==(const UpdateCheckResult&, const UpdateCheckResult&) = default;
};
