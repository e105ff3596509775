#pragma once

#include <QString>

#include <expected>

// SHA-256 of a file, read in 1 MiB chunks, as 64 lower-case hex characters.
// Fails with the reason when the file cannot be opened or read.
namespace FileDigest {

std::expected<QString, QString> sha256HexOfFile(const QString& path);

} // namespace FileDigest
