#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Tells a screen reader that an item inside a list is where the keys are,
// while the list itself keeps the keyboard focus: the row the arrow keys
// reached. Qt only says so for the item with the active focus, and an
// accessible state changed from QML is not passed on over AT-SPI.
class ReaderFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReaderFocus(QObject* parent = nullptr) : QObject(parent) {}

    // Sends the reader a focus event for `item`; nothing while no reader
    // listens.
    Q_INVOKABLE void moveTo(QQuickItem* item) const;
};
