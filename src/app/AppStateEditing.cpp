#include "app/AppState.h"


bool AppState::beginEdit(const QUuid&) { return false; }
void AppState::cancelEdit() {}
void AppState::commitEdit(bool) {}
void AppState::persistEdits() {}
void AppState::restoreOriginalText(const QUuid&) {}
void AppState::deleteLine(const QUuid&) {}
void AppState::undoDelete() {}
void AppState::dismissUndo() {}
void AppState::acceptTermSuggestion() {}
void AppState::dismissTermSuggestion() {}
void AppState::reapplyUserTerms(const QStringList&) {}
std::optional<TermCorrectionSuggestion> AppState::deriveTermCorrectionSuggestion(const QString&, const QString&, const QStringList&) { return std::nullopt; }
