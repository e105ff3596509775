/*
 * Keeps the session's phase and its notice band; a change that blanks the band triggers the slot
 * that puts the newest standing notice back.
 */
#include "app/LiveSession.h"

LiveSession::LiveSession(QObject* parent) : QObject(parent) {
    m_currentSessionID = QUuid::createUuid();
    m_currentSessionStartDate = QDateTime::currentDateTime();
    connect(this, &LiveSession::noticeChanged, this, &LiveSession::showStandingNoticeIfBlank);
}

void LiveSession::assignPhase(Phase phase, const QString& message) {
    const QString kept = phase == Phase::Failed ? message : QString();
    // Two failures in a row with different messages still signal, since the message counts too.
    if (phase_ == phase && phaseMessage_ == kept) {
        return;
    }
    phase_ = phase;
    phaseMessage_ = kept;
    Q_EMIT phaseChanged();
}

void LiveSession::holdNotice(StandingNotices::Topic topic, const QString& text) {
    standing_.hold(topic, text);
    assignNotice(text);
}

void LiveSession::releaseNotice(StandingNotices::Topic topic) {
    const std::optional<QString> text = standing_.release(topic);
    // A different notice shown meanwhile stays.
    if (text && notice() == text) {
        assignNotice(std::nullopt);
    }
}

void LiveSession::dismissNotice() {
    // Dismissed before the band is cleared: clearing it runs showStandingNoticeIfBlank, which
    // could otherwise bring the same text straight back.
    if (const auto shown = notice()) {
        (void)standing_.dismiss(*shown);
    }
    assignNotice(std::nullopt);
}

void LiveSession::showStandingNoticeIfBlank() {
    if (!notice()) {
        if (const auto text = standing_.newest()) {
            assignNotice(*text);
        }
    }
}
