/*
 * Gives a new object its own session id and start time, and announces phase changes.
 */
#include "app/AppStateFields.h"

AppStateFields::AppStateFields(QObject* parent) : QObject(parent) {
    m_currentSessionID = QUuid::createUuid();
    m_currentSessionStartDate = QDateTime::currentDateTime();
}

void AppStateFields::assignPhase(Phase phase, const QString& message) {
    // Only Failed keeps a message, so assigning Running twice with different texts emits one
    // signal at most.
    const QString kept = phase == Phase::Failed ? message : QString();
    if (phase_ == phase && phaseMessage_ == kept) {
        return;
    }
    phase_ = phase;
    phaseMessage_ = kept;
    Q_EMIT phaseChanged();
}
