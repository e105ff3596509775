#pragma once

#include "data/HistoryEntry.h"

#include <QString>

#include <vector>

// The sessions folder as the history index looks at it.
namespace HistoryFolder {

// One entry of the folder whose name ends in ".json", whatever it is, with
// what tells whether it changed, and why it cannot be read when that shows
// without opening it.
struct Entry {
    QString name;
    FileStamp stamp;
    QString skipReason; // empty for a regular file to read
};

// The folder's entries whose names end in ".json"; those that go while they
// are listed are left out. Empty when the folder cannot be listed.
std::vector<Entry> jsonEntries(const QString& folder);

} // namespace HistoryFolder
