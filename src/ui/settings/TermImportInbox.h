#pragma once

#include "ui/settings/TermFileImport.h"

#include <QObject>

#include <optional>

class LiveSession;

// Term files still being read when the domain tab that asked for them is
// left. Their result must not be lost without a word: it waits here, beside
// the session on screen, until a domain tab is shown again and takes it into
// its draft; meanwhile the panel's notice says so. Nothing of it reaches
// terms.txt before the user has seen it in a draft.
class TermImportInbox : public QObject {
    Q_OBJECT

public:
    // The session's inbox, made on first use; it lives as long as the
    // session, whose notice band announces what waits.
    static TermImportInbox& of(LiveSession& session);

    // Keeps a result no draft took, after any kept before, and tells the
    // drafts that are shown. Left unclaimed, it is announced in the notice.
    void park(const TermFileImport::Outcome& outcome);
    // Hands over and forgets what waits; none when nothing does.
    std::optional<TermFileImport::Outcome> take();
    bool holdsResult() const { return waiting_.has_value(); }

    Q_SIGNAL void parked();

    // The notice for a result that waits.
    static QString waitingNotice(const TermFileImport::Outcome& outcome);

private:
    explicit TermImportInbox(LiveSession& session);

    LiveSession& session_;
    std::optional<TermFileImport::Outcome> waiting_;
};
