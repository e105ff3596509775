/*
 * Keeps the held notices in one vector ordered by age, so the back is the newest and erasing one
 * leaves the others in order.
 */
#include "app/StandingNotices.h"

#include <algorithm>

// Releasing first moves a replaced topic to the back: A, B, then A again leaves B, A.
void StandingNotices::hold(Topic topic, QString text) {
    (void)release(topic);
    held_.emplace_back(topic, std::move(text));
}

std::optional<QString> StandingNotices::release(Topic topic) {
    const auto it = std::ranges::find(held_, topic, &std::pair<Topic, QString>::first);
    if (it == held_.end()) {
        return std::nullopt;
    }
    QString text = std::move(it->second);
    held_.erase(it);
    return text;
}

bool StandingNotices::dismiss(const QString& text) {
    // When two topics hold the same text, only the older goes.
    const auto it = std::ranges::find(held_, text, &std::pair<Topic, QString>::second);
    if (it == held_.end()) {
        return false;
    }
    held_.erase(it);
    return true;
}

std::optional<QString> StandingNotices::newest() const {
    if (held_.empty()) {
        return std::nullopt;
    }
    return held_.back().second;
}
