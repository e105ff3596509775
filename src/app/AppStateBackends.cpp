#include "app/AppState.h"


void AppState::setLaunchAtLogin() {}
void AppState::setASRBackend(ASRBackend) {}
void AppState::restartCaptureIfRunning() {}
void AppState::rebuildLLMClient() {}
void AppState::setLLMBackend(LLMBackend) {}
void AppState::setOllamaModel(const QString&) {}
void AppState::setCloudBaseURL(const QString&) {}
void AppState::setDeepSeekKey(const QString&) {}
void AppState::setDeepSeekModel(const QString&) {}
void AppState::setDeepSeekThinking(bool) {}
void AppState::setDeepSeekEffort(const QString&) {}
void AppState::setRemoteASRURL(const QString&) {}
void AppState::setRemoteASRModel(const QString&) {}
void AppState::setRemoteASRKey(const QString&) {}
