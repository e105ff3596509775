#pragma once

#include <QLoggingCategory>

// Diagnostics of the speech path (detector, pipeline, engines).
Q_DECLARE_LOGGING_CATEGORY(lcSpeech)

// whisper.cpp's and ggml's own log lines. Enabled from warnings up, as the
// library writes several informational lines for every detection.
Q_DECLARE_LOGGING_CATEGORY(lcWhisperLibrary)
