#include "app/AppState.h"


QFuture<void> AppState::testLLMConnection() { return QtFuture::makeReadyFuture(); }
QFuture<void> AppState::testRemoteASRConnection() { return QtFuture::makeReadyFuture(); }
