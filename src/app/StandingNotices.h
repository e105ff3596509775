#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Notices that stay true after they are shown: a draft taken into the
// history at launch, a term list that cannot be read, a draft that cannot be
// written. The band shows a passing notice ("已复制…") over them; whenever it
// would go blank (the passing notice closed, a start clearing the band) the
// newest standing one shows again, until what it says no longer holds or the
// user closes it. Each topic holds one text at a time.
class StandingNotices {
public:
    enum class Topic {
        DraftRecovered, // a leftover draft is in the history now
        DraftKept,      // a leftover draft was kept aside, or holds its name
        DraftNotSaved,  // the autosave of the draft fails
        UserFiles,      // terms.txt or scene.txt cannot be read
        Updated,        // the program was updated and restarted
    };

    // Holds (or replaces) the topic's text; it becomes the newest.
    void hold(Topic topic, QString text);
    // Lets the topic go; the text it held, if any.
    std::optional<QString> release(Topic topic);
    // The user closed the notice showing this text: the topic holding it
    // goes. True when one did.
    bool dismiss(const QString& text);
    std::optional<QString> newest() const;

private:
    std::vector<std::pair<Topic, QString>> held_; // oldest first
};
