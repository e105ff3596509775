#pragma once

#include "audio/LocalASRModelManager.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <expected>
#include <stop_token>

// Fetching one model file from one mirror, for LocalASRModelManager.
namespace ModelFileDownload {

struct Job {
    LocalASRModelManager::ModelFile file{};
    QString targetDirectory{};
    QUrl baseURL{}; // ends in "/"
    QString hostLabel{};
    std::int64_t bytesBefore = 0; // of the files fetched before this one
    std::int64_t totalBytes = 0;  // of all files
    bool verify = true;
};

// Keeps an existing target that passes (or, unverified, any existing
// target); otherwise downloads into a hidden ".part" file, verifies it and
// moves it over the target. The temporary file never outlives the call.
std::expected<void, LocalASRModelManager::DownloadError>
fetch(const Job& job, const LocalASRModelManager::Progress& onProgress, std::stop_token stop);

// The progress text and fraction for `received` bytes of this file, the
// server announcing `announced` bytes (0 when unknown) after `elapsedSeconds`.
std::pair<QString, double> progressReport(const Job& job, std::int64_t received,
                                          std::int64_t announced, double elapsedSeconds);

} // namespace ModelFileDownload
