#pragma once

#include <QString>

// The folder that holds every file the program keeps for the user:
// <generic data location>/Quillmere (normally ~/.local/share/Quillmere).
// Resolved afresh on every call so that a changed XDG_DATA_HOME takes effect.
//
// What it holds is private (the session log and the history hold every line
// heard): the folder and the folders in it are made 0700, and the program's
// writers make its files 0600, whatever the umask.
namespace DataFolder {

QString path();

// `name` is relative to the data folder ("session.log", "sessions/x.json").
QString filePath(const QString& name);

// Creates the folder with its parents, the folder itself only for its
// owner; true when it exists afterwards.
bool ensureExists();

// Folders inside it are made and opened through FolderHandle, which
// follows no link below the data folder.

// Takes the group's and others' access away from the folder and from what
// is in it that an older version, another program or a wide umask left open:
// folders become at most 0700, files at most 0600. Links are not followed (a
// linked term list is the user's file elsewhere), and an entry that is
// closed already is not touched. Returns how many entries were tightened.
enum class Depth {
    TopLevel,   // the folder and what stands directly in it
    Everything, // and the contents of the folders in it, all the way down
};
int tightenAccess(Depth depth = Depth::Everything);

} // namespace DataFolder
