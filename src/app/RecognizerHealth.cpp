/*
 * Reports failure after failuresInARow failures, or after fewer, but at least one, once the wait
 * has reached unansweredLimitMs.
 */
#include "app/RecognizerHealth.h"

void RecognizerHealth::started(const QDateTime& at) {
    // The earliest time is kept, so later starts and failures do not restart the wait.
    if (!waitingSince_) {
        waitingSince_ = at;
    }
}

void RecognizerHealth::recognized() {
    reset();
}

void RecognizerHealth::failed(const QDateTime& at, const QString& error) {
    ++failures_;
    lastError_ = error;
    started(at);
}

bool RecognizerHealth::failing(const QDateTime& now) const {
    if (failures_ >= failuresInARow) {
        return true;
    }
    return failures_ > 0 && waitingSince_ && waitingSince_->msecsTo(now) >= unansweredLimitMs;
}
