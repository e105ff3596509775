#pragma once

#include "data/HistoryEntry.h"

#include <vector>

// What the history index hands the list after it read the sessions folder:
// the entries that left it, the entries that are new or were rewritten, or
// a whole new start. A list of thousands of sessions changes row by row, and
// nothing but the index keeps the whole list besides the list itself.
struct HistoryListChange {
    // Everything listed before is gone (the index was made anew); what
    // follows lists the sessions again.
    bool reset = false;
    // As they were listed: their date and file name find their rows.
    std::vector<HistoryEntry> removed{};
    // New to the list, or in place of the entry of the same date and file
    // name.
    std::vector<HistoryEntry> upserted{};
    // The index the keys come from (HistoryDatabase::generation()); 0 when
    // not told.
    quint64 generation = 0;

    bool isEmpty() const { return !reset && removed.empty() && upserted.empty(); }
};
