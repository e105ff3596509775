#include "app/AppState.h"


void AppState::reloadUserTermsFromDisk() {}
void AppState::reloadScenePromptFromDisk() {}
void AppState::handleTermination() { hasHandledTermination_ = true; }
QFuture<void> AppState::runStartupTask() { return QtFuture::makeReadyFuture(); }
