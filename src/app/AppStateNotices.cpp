#include "app/AppState.h"

void AppState::holdNotice(StandingNotices::Topic topic, const QString& text) {
    standing_.hold(topic, text);
    assignNotice(text);
}

void AppState::releaseNotice(StandingNotices::Topic topic) {
    const std::optional<QString> text = standing_.release(topic);
    if (text && notice() == text) {
        assignNotice(std::nullopt);
    }
}

void AppState::dismissNotice() {
    if (const auto shown = notice()) {
        (void)standing_.dismiss(*shown);
    }
    assignNotice(std::nullopt);
}

void AppState::showStandingNoticeIfBlank() {
    if (!notice()) {
        if (const auto text = standing_.newest()) {
            assignNotice(*text);
        }
    }
}
