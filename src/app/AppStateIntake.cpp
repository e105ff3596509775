#include "app/AppState.h"


void AppState::handleFinalText(const QString&, const QStringList&, const std::optional<QString>&) {}
void AppState::updateInterimDisplay(const std::optional<QString>&, const std::optional<QString>&) {}
QFuture<void> AppState::runIdleRetroPass() { return QtFuture::makeReadyFuture(); }
