#include "app/AppState.h"

#include "llm/TermExplainer.h"

QFuture<void> AppState::start() { return QtFuture::makeReadyFuture(); }
void AppState::stop() {}
void AppState::toggleCapture() {}
void AppState::setSource(const AudioSource&) {}
void AppState::makePipelines() {}
std::shared_ptr<TermExplainer> AppState::makeTermExplainer() { return nullptr; }
void AppState::applyLanguageToEngine() {}
