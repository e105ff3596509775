#pragma once

#include "app/AudioSource.h"
#include "app/StateEnums.h"
#include "data/LanguageNames.h"

#include <QString>

#include <cstddef>

// One table per enumeration of the state: each case with the value stored in
// the preferences and the session files and the text the views show for it.
// Every conversion reads these, so a case is named in one place.
namespace FieldTables {

template <typename E> struct Row {
    E value;
    const char* raw;   // ASCII; what is stored
    const char* label; // UTF-8; empty where no view names the case
};

// In the order the pickers list them.
inline constexpr Row<StateEnums::AudioLanguage> audioLanguages[] = {
    {StateEnums::AudioLanguage::Auto, LanguageNames::autoDetect.code,
     LanguageNames::autoDetect.label},
    {StateEnums::AudioLanguage::Zh, LanguageNames::chinese.code, LanguageNames::chinese.label},
    {StateEnums::AudioLanguage::En, LanguageNames::english.code, LanguageNames::english.label},
};

// The label is the engine as the footer names it.
inline constexpr Row<StateEnums::ASRBackend> asrBackends[] = {
    {StateEnums::ASRBackend::Local, "local", "本地听写"},
    {StateEnums::ASRBackend::Remote, "remote", "远程听写"},
};

inline constexpr Row<StateEnums::LLMBackend> llmBackends[] = {
    {StateEnums::LLMBackend::Local, "local", ""},
    {StateEnums::LLMBackend::DeepSeek, "deepseek", ""},
};

inline constexpr Row<StateEnums::WindowMode> windowModes[] = {
    {StateEnums::WindowMode::Popover, "popover", "托盘窗口"},
    {StateEnums::WindowMode::Normal, "normal", "独立窗口"},
    {StateEnums::WindowMode::Floating, "floating", "置顶窗口"},
};

inline constexpr Row<StateEnums::SettingsTab> settingsTabs[] = {
    {StateEnums::SettingsTab::Audio, "audio", ""},
    {StateEnums::SettingsTab::AI, "ai", ""},
    {StateEnums::SettingsTab::Domain, "domain", ""},
    {StateEnums::SettingsTab::General, "general", ""},
};

// A source is not stored as one value (its kind and its device go apart).
struct SourceRow {
    AudioSource::Kind value;
    const char* label;      // UTF-8
    const char* icon;       // of its pill and its capture card
    const char* deviceLead; // UTF-8; the pill's title before a device it names
};

inline constexpr SourceRow sourceKinds[] = {
    {AudioSource::Kind::System, "系统声音", "speaker.wave.2.fill", ""},
    {AudioSource::Kind::Microphone, "外部声音", "mic.fill", "外部 · "},
    {AudioSource::Kind::SystemAndMic, "系统 + 外部声音", "person.2.wave.2.fill", "系统+外部 · "},
};

// The row of a case. Every table holds every case, so the first row is only
// a guard against a value cast from a bad integer.
template <typename R, std::size_t N, typename E>
constexpr const R& rowOf(const R (&table)[N], E value) {
    for (const R& row : table) {
        if (row.value == value) {
            return row;
        }
    }
    return table[0];
}

template <typename E, std::size_t N> QString rawOf(const Row<E> (&table)[N], E value) {
    return QString::fromLatin1(rowOf(table, value).raw);
}

template <typename R, std::size_t N, typename E> QString labelOf(const R (&table)[N], E value) {
    return QString::fromUtf8(rowOf(table, value).label);
}

// The case stored as exactly `raw`, `fallback` for anything else.
template <typename E, std::size_t N>
E fromRaw(const Row<E> (&table)[N], const QString& raw, E fallback) {
    for (const Row<E>& row : table) {
        if (raw == QLatin1String(row.raw)) {
            return row.value;
        }
    }
    return fallback;
}

} // namespace FieldTables
