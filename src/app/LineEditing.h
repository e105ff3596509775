#pragma once

#include "app/StateField.h"
#include "app/TranscriptTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

class TranscriptModel;

// What the user does to the lines on screen by hand: edit one in place,
// restore its first recognised text, delete it (with one level of undo),
// copy it, and the offer to remember an edit as a term correction. Where
// the changed lines are saved (the draft or the reviewed session's file) is
// the state's. Owned by the application state; main thread only.
class LineEditing final : public QObject {
    Q_OBJECT
    // The line open in the editor, and the editor's text as typed.
    QM_READONLY_FIELD(std::optional<QUuid>, lineID, LineID)
    QM_READONLY_PROPERTY(QString, draft, Draft)
    QM_READONLY_FIELD(std::optional<DeletedTranscriptLineSnapshot>, lastDeletedLine,
                      LastDeletedLine)
    QM_READONLY_FIELD(std::optional<TermCorrectionSuggestion>, pendingTermSuggestion,
                      PendingTermSuggestion)

public:
    // What editing needs of the rest of the program.
    struct Hooks {
        std::function<void(const QString&)> showNotice;
        // The lines changed by hand: saved where the session on screen lives.
        std::function<void()> persist;
        // The session on screen, and whether it is a reviewed one.
        std::function<QUuid()> sessionOnScreen;
        std::function<bool()> reviewing;
        std::function<QStringList()> userTerms;
        // Adds a "correct <= wrong" line to the term list and applies it;
        // the reason when the list could not be written.
        std::function<std::optional<QString>(const QString& line)> rememberTermLine;
        std::function<void(const QString&)> copyText;
    };

    LineEditing(TranscriptModel& transcript, Hooks hooks, QObject* parent = nullptr);

    // The lines it edits.
    const TranscriptModel& lines() const { return transcript_; }
    // A word about the edit under way (a paste cut to the room a line has),
    // in the notice band.
    void tell(const QString& text) { hooks_.showNotice(text); }

    bool begin(const QUuid& id);
    // The open editor's text as typed; nothing while no edit is open.
    void updateDraft(const QString& text);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void commit(bool notifyIfEmpty);
    // Commits the open edit, if any, silently: whatever leaves the session
    // on screen keeps what was typed.
    void commitOpen();
    // The line under edit as a save would leave it now, with its index; none
    // when no edit is open or a save would change nothing.
    std::optional<std::pair<int, TranscriptLine>> applied() const;
    void restoreOriginalText(const QUuid& id);
    void deleteLine(const QUuid& id);
    // Puts the line's text on the clipboard and says so in the notice.
    void copyLineText(const QUuid& id);
    Q_INVOKABLE void undoDelete();
    Q_INVOKABLE void dismissUndo();
    // The edit menu's undo outside a text field: takes back the last line
    // saved from the editor (while it still reads as saved), else a deleted
    // line that can still come back. False when there is nothing to undo.
    Q_INVOKABLE bool undoLastChange();
    Q_INVOKABLE void acceptTermSuggestion();
    Q_INVOKABLE void dismissTermSuggestion();
    // Another session comes on screen: nothing of this one stays open.
    void clear();

private:
    friend class AppStateTestAccess;

    TranscriptModel& transcript_;
    const Hooks hooks_;
    // The line as it was before the last save from the editor, and the text
    // that save gave it.
    struct SavedEdit {
        TranscriptLine before;
        QString savedText;
    };
    std::optional<SavedEdit> lastEdit_;
};
