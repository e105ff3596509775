#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The inline line editor's rules: what a key does, and when the line that
// shows the recognised text for comparison appears.
class LineEditorRules final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The most characters a draft takes from a paste (PasteLimit), and the
    // longest line the editor opens: all of it shows in the rows.
    Q_PROPERTY(int draftLimit READ draftLimit CONSTANT)

public:
    enum class KeyAction {
        None,      // the field handles the key itself
        Commit,    // save the edit; the key inserts nothing
        LineBreak, // insert a line break and keep editing
        Cancel,    // drop the edit
    };
    Q_ENUM(KeyAction)

    explicit LineEditorRules(QObject* parent = nullptr) : QObject(parent) {}

    static int draftLimit();

    // Return and keypad Enter save, unless Shift, Alt or Ctrl is held, which
    // breaks the line instead; Super (Meta) does not count. Esc cancels.
    Q_INVOKABLE static KeyAction keyAction(int key, int modifiers);

    // What the draft is compared with: the text first recognised when the
    // line was edited before (`originalText` present), else its text.
    Q_INVOKABLE static QString referenceText(const QVariant& originalText, const QString& text);
    // Shown while the draft, trimmed at both ends, differs from the reference.
    Q_INVOKABLE static bool showsComparison(const QString& draft, const QString& reference);
    // Shown up to its first part (LongText), as the rows show lines.
    Q_INVOKABLE static QString comparisonText(const QString& reference);
    // A paste that PasteLimit had to cut.
    Q_INVOKABLE static QString pasteCutNotice();
};
