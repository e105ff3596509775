#include "app/AppStateFields.h"

#include "app/FieldTables.h"

AppStateFields::AppStateFields(QObject* parent) : QObject(parent) {
    m_currentSessionID = QUuid::createUuid();
    m_currentSessionStartDate = QDateTime::currentDateTime();
}

void AppStateFields::assignPhase(Phase phase, const QString& message) {
    const QString kept = phase == Phase::Failed ? message : QString();
    if (phase_ == phase && phaseMessage_ == kept) {
        return;
    }
    phase_ = phase;
    phaseMessage_ = kept;
    Q_EMIT phaseChanged();
}

QString AppStateFields::rawValue(AudioLanguage language) {
    return FieldTables::rawOf(FieldTables::audioLanguages, language);
}

QString AppStateFields::rawValue(ASRBackend backend) {
    return FieldTables::rawOf(FieldTables::asrBackends, backend);
}

QString AppStateFields::rawValue(LLMBackend backend) {
    return FieldTables::rawOf(FieldTables::llmBackends, backend);
}

QString AppStateFields::rawValue(WindowMode mode) {
    return FieldTables::rawOf(FieldTables::windowModes, mode);
}

QString AppStateFields::rawValue(SettingsTab tab) {
    return FieldTables::rawOf(FieldTables::settingsTabs, tab);
}

AppStateFields::AudioLanguage AppStateFields::audioLanguageFromRaw(const QString& raw) {
    return FieldTables::fromRaw(FieldTables::audioLanguages, raw, AudioLanguage::Auto);
}

AppStateFields::ASRBackend AppStateFields::asrBackendFromRaw(const QString& raw) {
    return FieldTables::fromRaw(FieldTables::asrBackends, raw, ASRBackend::Local);
}

AppStateFields::LLMBackend AppStateFields::llmBackendFromRaw(const QString& raw) {
    return FieldTables::fromRaw(FieldTables::llmBackends, raw, LLMBackend::Local);
}
