#pragma once

#include <QObject>
#include <QString>

// The enumerations the application state shares with its parts and views,
// apart from the state itself: whatever names a phase, a language, a back
// end, a window mode or a settings tab includes this, not the state. The
// state carries each under its own name as well (AppState::Phase); QML reads
// the cases on the state's type (AppState.Running).
namespace StateEnums {
Q_NAMESPACE

enum class Phase { Idle, Starting, Running, NeedsPermission, Failed };
Q_ENUM_NS(Phase)
// Stored as "auto", "zh", "en".
enum class AudioLanguage { Auto, Zh, En };
Q_ENUM_NS(AudioLanguage)
// Stored as "local" (offline engine) and "remote".
enum class ASRBackend { Local, Remote };
Q_ENUM_NS(ASRBackend)
// Stored as "local" (Ollama) and "deepseek" (cloud chat completions).
enum class LLMBackend { Local, DeepSeek };
Q_ENUM_NS(LLMBackend)
enum class WindowMode { Popover, Normal, Floating };
Q_ENUM_NS(WindowMode)
enum class SettingsTab { Audio, AI, Domain, General };
Q_ENUM_NS(SettingsTab)

// The value stored for a case (see FieldTables).
QString rawValue(AudioLanguage language);
QString rawValue(ASRBackend backend);
QString rawValue(LLMBackend backend);
QString rawValue(WindowMode mode);
QString rawValue(SettingsTab tab);
// An exact raw value gives its case, anything else the default.
AudioLanguage audioLanguageFromRaw(const QString& raw);
ASRBackend asrBackendFromRaw(const QString& raw);
LLMBackend llmBackendFromRaw(const QString& raw);

} // namespace StateEnums
