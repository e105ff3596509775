#include "app/AppState.h"


QFuture<std::optional<QString>> AppState::startCapture() { return QtFuture::makeReadyFuture(std::optional<QString>()); }
QFuture<std::optional<QString>> AppState::makeSystemAudioCapture() { return QtFuture::makeReadyFuture(std::optional<QString>()); }
std::optional<QString> AppState::startMicrophoneCapture(const QString&) { return std::nullopt; }
QFuture<void> AppState::handleCaptureStopped() { return QtFuture::makeReadyFuture(); }
QFuture<void> AppState::requestScreenRecordingPermission() { return QtFuture::makeReadyFuture(); }
