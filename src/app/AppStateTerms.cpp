#include "app/AppState.h"


void AppState::handleExtractedTerms(const QList<TermResult>&) {}
void AppState::applyLLMAvailability(bool, quint64) {}
bool AppState::isLLMBusy() const { return false; }
QStringList AppState::newHotwordsNotInUserTerms(const QStringList& hotwords, const QStringList&) { return hotwords; }
