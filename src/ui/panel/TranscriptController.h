#pragma once

#include "app/LineEditing.h"
#include "ui/components/MenuEntry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the transcript's rows and the inline editor do, through the line
// editing they are given. Lines are named by the model's ids (text without braces); an id
// that names no line does nothing. Which line is under edit the view reads
// from its PanelController.
class TranscriptController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The editing of the lines on screen, which also holds the lines.
    Q_PROPERTY(LineEditing* editing READ editing WRITE setEditing NOTIFY editingChanged)
    // The context menu of the line named by menuLineID, built from that
    // line's state each time it opens.
    Q_PROPERTY(MenuSource* rowMenu READ rowMenu CONSTANT)
    Q_PROPERTY(QString menuLineID READ menuLineID WRITE setMenuLineID NOTIFY menuLineIDChanged)

public:
    explicit TranscriptController(QObject* parent = nullptr);

    LineEditing* editing() const { return editing_; }
    void setEditing(LineEditing* editing);
    MenuSource* rowMenu() const { return rowMenu_; }
    const QString& menuLineID() const { return menuLineID_; }
    void setMenuLineID(const QString& lineID);

    // Opens the editor unless the state refuses (a line waiting for its
    // correction); on success editBegun() tells the view to bring its window
    // forward and the field into focus.
    Q_INVOKABLE bool beginEdit(const QString& lineID);
    Q_INVOKABLE void setDraft(const QString& text);
    // Saves; an emptied draft keeps the line and says so.
    Q_INVOKABLE void commitEdit();
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void restoreOriginalText(const QString& lineID);
    Q_INVOKABLE void deleteLine(const QString& lineID);
    // The line's current text, also while it waits for its correction.
    Q_INVOKABLE void copyLine(const QString& lineID);
    // The editor's paste was cut to the room a line has: says so.
    Q_INVOKABLE void notePasteCut();

    // A press at (x, y) in a row of the given size; `clicks` is 2 for the
    // second press of a double click.
    Q_INVOKABLE void press(const QString& lineID, qreal x, qreal y, qreal width, qreal height,
                           bool canEdit, bool isUserEdited, int clicks);
    // A key in the editor: true when it saved or cancelled. A line break is
    // the field's to insert.
    Q_INVOKABLE bool key(int key, int modifiers);

Q_SIGNALS:
    void editingChanged();
    void menuLineIDChanged();
    void editBegun(const QString& lineID);

private:
    std::vector<MenuEntry> rowMenuEntries();

    QPointer<LineEditing> editing_;
    MenuSource* rowMenu_;
    QString menuLineID_;
};
