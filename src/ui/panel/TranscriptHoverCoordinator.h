#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Which transcript row the pointer is over, and where in it. One per panel,
// shared by all its rows: at most one row is hovered at a time. A row reads
// its own zone as `activeLineID === lineId ? activeZone : None`, so only the
// rows whose answer changes redraw. Line ids are the model's (no braces).
// Main thread only.
class TranscriptHoverCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString activeLineID READ activeLineID NOTIFY activeLineIDChanged)
    Q_PROPERTY(Zone activeZone READ activeZone NOTIFY activeZoneChanged)

public:
    enum class Zone {
        None,         // the pointer is not over the row
        Row,          // over the row outside the tiles
        EditButton,   // over the edit tile at the right edge
        RevertButton, // over the revert tile left of it
    };
    Q_ENUM(Zone)

    explicit TranscriptHoverCoordinator(QObject* parent = nullptr) : QObject(parent) {}

    // Empty while no row is hovered.
    const QString& activeLineID() const { return activeLineID_; }
    Zone activeZone() const { return activeZone_; }

    Q_INVOKABLE Zone zoneFor(const QString& lineID) const;
    // A zone of None clears. Values already held are not written again, so
    // pointer moves inside one zone wake nobody.
    Q_INVOKABLE void set(const QString& lineID, Zone zone);
    // Only the active line's clear counts: a late exit of the row the pointer
    // left must not wipe the hover of the row it entered.
    Q_INVOKABLE void clear(const QString& lineID);
    // Sets the zone under a pointer at (x, y) in a row of the given size.
    Q_INVOKABLE void track(const QString& lineID, qreal x, qreal y, qreal width, qreal height, bool canEdit,
                           bool isUserEdited);

Q_SIGNALS:
    void activeLineIDChanged();
    void activeZoneChanged();

private:
    QString activeLineID_;
    Zone activeZone_ = Zone::None;
};
