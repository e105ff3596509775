#pragma once

#include "platform/BundleResources.h"

#include <QString>

namespace TestPaths {

// The detector model that set-up converted and the build copied beside the
// program's resources.
inline QString vadModel() {
    return BundleResources::resourcesDir() + QStringLiteral("/models/ggml-silero-v6.2.0.bin");
}

} // namespace TestPaths
