#include "app/AppState.h"


QString AppState::normalizedComparisonKey(const QString&) { return {}; }
bool AppState::isNearDuplicateText(const QString&, const QString&) { return false; }
bool AppState::isRecentPeerLine(const TranscriptLine&, const QDateTime&) { return false; }
bool AppState::hasNearMissTerm(const QString&, const QStringList&) { return false; }
bool AppState::lineMentionsUserTerm(const TranscriptLine&, const QStringList&) { return false; }
QStringList AppState::correctionTermList(int) const { return {}; }
void AppState::scheduleCorrection(const QUuid&, const QString&) {}
bool AppState::isRetroCandidate(const TranscriptLine&) const { return false; }
QList<TranscriptLine> AppState::retroCandidates(const QList<TranscriptLine>&) const { return {}; }
