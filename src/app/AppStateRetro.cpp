#include "app/AppState.h"


void AppState::restartRetroTask(const QStringList&) {}
QFuture<void> AppState::runRetroCorrectionPass(const QStringList&, TaskRef) { return QtFuture::makeReadyFuture(); }
bool AppState::isTermRetroCandidate(const TranscriptLine&, const QStringList&) const { return false; }
QList<TranscriptLine> AppState::termRetroCandidates(const QList<TranscriptLine>&, const QStringList&) const { return {}; }
