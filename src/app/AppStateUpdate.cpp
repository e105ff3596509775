/*
 * Answers every update call without doing any work: futures come back already finished, both
 * manifests are empty and the flags read false, so a caller waiting on a check or an install
 * continues at once.
 */
#include "app/AppState.h"


QFuture<void> AppState::checkForUpdates(bool, bool) { return QtFuture::makeReadyFuture(); }
void AppState::downloadAndInstallUpdate() {}
void AppState::reportUpdateDownloadProgress(double) {}
QFuture<void> AppState::installReadyUpdate(const AppReleaseManifest&, const QString&) { return QtFuture::makeReadyFuture(); }
void AppState::cancelUpdateDownload() {}
std::optional<AppReleaseManifest> AppState::pendingUpdateManifest() const { return std::nullopt; }
std::optional<AppReleaseManifest> AppState::announcedUpdateManifest() const { return std::nullopt; }
bool AppState::isUpdateBusy() const { return false; }
void AppState::dismissUpdate() {}
bool AppState::consumeReopenSettingsAfterUpdate() { return false; }
