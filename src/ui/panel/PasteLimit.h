#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Keeps what is pasted or dropped into a text field (a TextEdit) within a
// number of characters. A field lays out all it is given at once, so a
// clipboard of megabytes without a break would take the window for minutes:
// the paste key, the middle button's paste of the selection and a dropped
// text are taken before the field sees them and inserted cut to the room
// left, and cut() tells the view so. What is typed is not limited.
class PasteLimit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    // The most characters the field may hold after an insert.
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)

public:
    explicit PasteLimit(QObject* parent = nullptr);

    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);
    int limit() const { return limit_; }
    void setLimit(int limit);

    // Inserts `text` as a paste does (over the selection, or at `position`
    // when given), cut to the room the limit leaves; false when it was cut.
    Q_INVOKABLE bool insert(const QString& text, int position = -1);

Q_SIGNALS:
    void targetChanged();
    void limitChanged();
    void cut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The field's text position under a point of the field.
    int positionAt(QPointF point) const;

    QPointer<QQuickItem> target_;
    int limit_;
};
