/*
 * Converts the settings enums to and from their stored strings; both directions for a type go
 * through the same FieldTables table, so a case added there is written and read alike.
 */
#include "app/StateEnums.h"

#include "app/FieldTables.h"

namespace StateEnums {

QString rawValue(AudioLanguage language) {
    return FieldTables::rawOf(FieldTables::audioLanguages, language);
}

QString rawValue(ASRBackend backend) {
    return FieldTables::rawOf(FieldTables::asrBackends, backend);
}

QString rawValue(LLMBackend backend) {
    return FieldTables::rawOf(FieldTables::llmBackends, backend);
}

QString rawValue(WindowMode mode) {
    return FieldTables::rawOf(FieldTables::windowModes, mode);
}

QString rawValue(SettingsTab tab) {
    return FieldTables::rawOf(FieldTables::settingsTabs, tab);
}

// The last argument is the fallback: "zh" gives Zh, while text that matches no entry, such as
// "ZH", gives Auto.
AudioLanguage audioLanguageFromRaw(const QString& raw) {
    return FieldTables::fromRaw(FieldTables::audioLanguages, raw, AudioLanguage::Auto);
}

ASRBackend asrBackendFromRaw(const QString& raw) {
    return FieldTables::fromRaw(FieldTables::asrBackends, raw, ASRBackend::Local);
}

LLMBackend llmBackendFromRaw(const QString& raw) {
    return FieldTables::fromRaw(FieldTables::llmBackends, raw, LLMBackend::Local);
}

} // namespace StateEnums
