#include "app/AppState.h"


void AppState::downloadLocalASRModel(bool) {}
void AppState::reportASRModelDownloadProgress(const QString&, double) {}
void AppState::cancelLocalASRModelDownload() {}
void AppState::deleteDownloadedLocalASRModel() {}
QString AppState::modelPath(const QString&) const { return {}; }
void AppState::refreshLocalASRModelStatus() {}
void AppState::refreshInputDevices() {}
