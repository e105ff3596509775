/*
 * Looks the version text up in the manifest on every call, storing nothing.
 */
#include "app/UpdateUIState.h"

QString UpdateUIState::versionText() const {
    return manifest ? manifest->version.description() : QString();
}
