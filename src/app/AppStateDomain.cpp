#include "app/AppState.h"


void AppState::saveDomainConfiguration(const QString&, const QStringList&) {}
void AppState::addTermToUserTerms(const QString&) {}
