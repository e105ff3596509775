#include "app/AppState.h"


void AppState::setLanguage(AudioLanguage) {}
QFuture<void> AppState::selectMicrophoneCommand(const std::optional<QString>&) { return QtFuture::makeReadyFuture(); }
QFuture<void> AppState::requestPermissionCommand() { return QtFuture::makeReadyFuture(); }
void AppState::registerCommands() {}
