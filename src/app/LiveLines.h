#pragma once

#include <functional>
#include <memory>

class CompiledUserTerms;
class TranscriptModel;

// The lines on screen as the parts that write the live session into them
// reach them: the model itself, whether it shows a saved session instead,
// the draft to save after a change, and the term list every line is
// corrected with. Handed to each of those parts by the state; main thread
// only.
struct LiveLines {
    // Outlives every part it is handed to.
    TranscriptModel& transcript;
    // A saved session is on screen: its lines are a stored file's, and
    // nothing of the live session goes into them.
    std::function<bool()> reviewing;
    // The program changed a line: the draft is saved on its next turn.
    std::function<void()> markDraftDirty;
    // The user's term list, compiled (TermRewriter::current).
    std::function<std::shared_ptr<const CompiledUserTerms>()> compiledTerms;
};
