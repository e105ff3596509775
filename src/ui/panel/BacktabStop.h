#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Makes Shift+Tab stop at a scrolling list that is a Tab stop of its own
// (a focus scope, like a ListView) on its way out of the controls inside
// it, as Tab goes from the list into them. Qt's backward chain passes over
// a focus scope that holds the focus, so from the first control inside it
// would leave the list for the control before it, and the list could only
// be reached with Tab. The key is taken at the target's window, before the
// focused control (which moves the focus itself) sees it.
class BacktabStop : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit BacktabStop(QObject* parent = nullptr);

    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);

Q_SIGNALS:
    void targetChanged();
    // Shift+Tab brought the focus back to the target itself.
    void reached();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickWindow* window);
    // Whether Shift+Tab from the focused item has to stop at the target.
    bool stopsAtTarget(QQuickItem* focused) const;

    QPointer<QQuickItem> target_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection windowChange_;
};
