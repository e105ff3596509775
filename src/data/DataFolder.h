#pragma once

#include <QString>

// The folder that holds every file the program keeps for the user:
// <generic data location>/Quillmere (normally ~/.local/share/Quillmere).
// Resolved afresh on every call so that a changed XDG_DATA_HOME takes effect.
namespace DataFolder {

QString path();

// `name` is relative to the data folder ("session.log", "sessions/x.json").
QString filePath(const QString& name);

// Creates the folder with its parents; true when it exists afterwards.
bool ensureExists();

} // namespace DataFolder
