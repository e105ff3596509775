#include "app/AppState.h"


void AppState::newSession() {}
void AppState::closeHistory() {}
bool AppState::archiveCurrentSession() { return false; }
void AppState::resetSession() {}
void AppState::openHistorySession(const SavedSession&) {}
void AppState::renameHistorySession(const QUuid&, const QString&) {}
void AppState::deleteHistorySession(const QUuid&) {}
std::optional<SavedSession> AppState::sessionSnapshot(const std::optional<QUuid>&, const std::optional<QDateTime>&) const { return std::nullopt; }
void AppState::saveDraftIfDirty() {}
