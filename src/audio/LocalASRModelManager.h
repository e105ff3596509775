#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

// The two files of the offline speech model: whether a complete copy ships
// with the program or has been downloaded into the data folder, fetching a
// missing copy from an ordered list of mirrors with progress and
// cancellation, and deleting the downloaded copy. Stateless.
namespace LocalASRModelManager {

struct ModelFile {
    QString name{};
    std::int64_t size = 0;           // expected size; the denominator of progress
    std::int64_t installedAbove = 0; // a copy counts as installed when larger
    QString sha256{};                // 64 lower-case hex characters

    bool operator==(const ModelFile&) const = default;
};

// tokens.txt, then model.int8.onnx, in download order.
const std::vector<ModelFile>& modelFiles();

// A public mirror of the model hub first, then the hub itself; each is a base
// address to which a file name is appended.
QStringList builtInModelMirrors();

// The user's own mirror, read from the preferences (nothing writes it).
inline constexpr const char* mirrorPreferenceKey = "qmSenseVoiceMirrorURL";

struct DownloadError {
    enum class Kind {
        HttpStatus,       // code, context = host label
        HashMismatch,     // context = file name
        AllMirrorsFailed, // context = the last mirror's failure
        InvalidMirrorURL,
        Cancelled,  // never shown as a failure
        Network,    // context = the HTTP client's reason in the user's words
        FileSystem, // context = what could not be done
    };
    Kind kind = Kind::Network;
    int code = 0;
    QString context{};
    // The technical text behind a network failure (libcurl's words), kept
    // out of the description and shown on demand; empty when there is none.
    QString detail{};

    QString description() const;
    bool isCancellation() const { return kind == Kind::Cancelled; }
};

// A status text and a fraction from 0 to 1, called on the downloading thread.
using Progress = std::function<void(const QString& status, double fraction)>;

// <base or the generic data location>/Quillmere/models/sensevoice.
QString downloadedModelDirectory(const std::optional<QString>& base = std::nullopt);

// Both files present and above their size thresholds; anything unreadable
// counts as incomplete. `files` is the model's own list unless a caller
// (a test with stand-in files) passes another.
bool isModelDirectoryComplete(const QString& directory,
                              const std::vector<ModelFile>& files = modelFiles());

// The copy under <resources>/models/sensevoice; false without a folder.
bool isBundledModelPresent(const std::optional<QString>& resourcesDir,
                           const std::vector<ModelFile>& files = modelFiles());

bool isModelAvailable(const std::optional<QString>& resourcesDir,
                      const std::optional<QString>& base = std::nullopt,
                      const std::vector<ModelFile>& files = modelFiles());

// Removes the downloaded folder with its contents; the shipped copy is never
// touched. Fails with the reason when the folder exists and cannot be removed.
std::expected<void, QString>
deleteDownloadedModel(const std::optional<QString>& base = std::nullopt);

// The mirrors to try, in order: an explicit non-empty list alone; otherwise
// the user's mirror, the hint from the maker's service (asked with a 3 s
// limit; any failure is ignored) and the built-in mirrors, without repeats.
// Blocking.
QStringList resolveMirrorList(const std::optional<QStringList>& explicitList = std::nullopt,
                              std::stop_token stop = {});

struct DownloadRequest {
    std::optional<QString> targetDirectory{}; // default: downloadedModelDirectory()
    std::optional<QStringList> mirrors{};     // default: resolveMirrorList()
    bool verify = true;                       // check each file's SHA-256
    Progress onProgress{};
    std::vector<ModelFile> files = modelFiles();
};

// Brings every file into the target folder, trying one mirror after another.
// Only http and https mirrors are used, whatever their source. A file is
// received into a hidden ".part" file beside its target, verified and only
// then moved into place; every way out removes that temporary file. Blocking;
// a stop request ends it with Cancelled.
std::expected<void, DownloadError> ensureModelDownloaded(const DownloadRequest& request,
                                                         std::stop_token stop = {});

// SHA-256 of a file in 1 MiB chunks as lower-case hex (shared with the update
// download).
std::expected<QString, QString> sha256HexOfFile(const QString& path);

} // namespace LocalASRModelManager
