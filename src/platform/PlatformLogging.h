#pragma once

#include <QLoggingCategory>

// Diagnostics of the platform layer (the sound-server connection among
// them); never carries a secret.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
