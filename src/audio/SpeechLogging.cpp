#include "audio/SpeechLogging.h"

Q_LOGGING_CATEGORY(lcSpeech, "quillmere.audio.speech")
Q_LOGGING_CATEGORY(lcWhisperLibrary, "quillmere.audio.whisper", QtWarningMsg)
