#pragma once

#include <QString>

#include <expected>

// The updater's temporary folder, private to the user: the disk image and the
// staged application pass through it, so no other local user may plant or
// swap files there. It lives in the user's cache folder rather than the
// shared /tmp.
namespace UpdateTempFolder {

// <cache>/Quillmere/tmp, made on first use. Fails with the system's message
// when it cannot be made, or when what sits at that name is not a real
// folder owned by this user.
std::expected<QString, QString> path();

// Makes `path` a folder only this user can enter (mode 0700): a new one, or,
// unless `mustBeNew`, an existing real folder of this user whose mode is then
// tightened. Symbolic links are never followed.
std::expected<void, QString> makePrivateFolder(const QString& path, bool mustBeNew);

} // namespace UpdateTempFolder
