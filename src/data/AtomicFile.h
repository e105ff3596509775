#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Whole-file reads and atomic whole-file writes for the program's own files.
namespace AtomicFile {

// Writes through a temporary file renamed over the target, so a failure
// leaves the old file whole. Returns the reason on failure.
std::optional<QString> write(const QString& path, const QByteArray& bytes);

// The file's text; none when it is missing, unreadable or not valid UTF-8.
std::optional<QString> readUtf8(const QString& path);

} // namespace AtomicFile
