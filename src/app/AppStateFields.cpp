#include "app/AppStateFields.h"

AppStateFields::AppStateFields(QObject* parent) : QObject(parent) {
    m_llmAvailable = true;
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
    switch (language) {
    case AudioLanguage::Zh:
        return QStringLiteral("zh");
    case AudioLanguage::En:
        return QStringLiteral("en");
    case AudioLanguage::Auto:
        break;
    }
    return QStringLiteral("auto");
}

QString AppStateFields::rawValue(ASRBackend backend) {
    return backend == ASRBackend::Remote ? QStringLiteral("remote") : QStringLiteral("local");
}

QString AppStateFields::rawValue(LLMBackend backend) {
    return backend == LLMBackend::DeepSeek ? QStringLiteral("deepseek") : QStringLiteral("local");
}

QString AppStateFields::rawValue(WindowMode mode) {
    switch (mode) {
    case WindowMode::Normal:
        return QStringLiteral("normal");
    case WindowMode::Floating:
        return QStringLiteral("floating");
    case WindowMode::Popover:
        break;
    }
    return QStringLiteral("popover");
}

QString AppStateFields::rawValue(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::AI:
        return QStringLiteral("ai");
    case SettingsTab::Domain:
        return QStringLiteral("domain");
    case SettingsTab::General:
        return QStringLiteral("general");
    case SettingsTab::Audio:
        break;
    }
    return QStringLiteral("audio");
}

AppStateFields::AudioLanguage AppStateFields::audioLanguageFromRaw(const QString& raw) {
    if (raw == QLatin1String("zh")) {
        return AudioLanguage::Zh;
    }
    if (raw == QLatin1String("en")) {
        return AudioLanguage::En;
    }
    return AudioLanguage::Auto;
}

AppStateFields::ASRBackend AppStateFields::asrBackendFromRaw(const QString& raw) {
    return raw == QLatin1String("remote") ? ASRBackend::Remote : ASRBackend::Local;
}

AppStateFields::LLMBackend AppStateFields::llmBackendFromRaw(const QString& raw) {
    return raw == QLatin1String("deepseek") ? LLMBackend::DeepSeek : LLMBackend::Local;
}
