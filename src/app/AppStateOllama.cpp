#include "app/AppState.h"


QFuture<void> AppState::refreshOllamaStatus() { return QtFuture::makeReadyFuture(); }
void AppState::pullOllamaModel(const std::optional<QString>&) {}
void AppState::reportOllamaPullProgress(const QString&, std::optional<double>) {}
void AppState::cancelOllamaPull() {}
