/*
 * Holds one line id and one zone for all rows. track() turns a pointer position into a zone and
 * passes it to set(), which stores it or, for None, hands over to clear().
 */
#include "ui/panel/TranscriptHoverCoordinator.h"

#include "ui/panel/TranscriptRowZones.h"

TranscriptHoverCoordinator::Zone TranscriptHoverCoordinator::zoneFor(const QString& lineID) const {
    // An empty id is ruled out first, since it would equal the empty active id while nothing is
    // hovered.
    return !lineID.isEmpty() && lineID == activeLineID_ ? activeZone_ : Zone::None;
}

void TranscriptHoverCoordinator::set(const QString& lineID, Zone zone) {
    if (zone == Zone::None) {
        clear(lineID);
        return;
    }
    // Id and zone are told separately: going from one row's Row zone to another's sends only
    // activeLineIDChanged.
    if (activeLineID_ != lineID) {
        activeLineID_ = lineID;
        Q_EMIT activeLineIDChanged();
    }
    if (activeZone_ != zone) {
        activeZone_ = zone;
        Q_EMIT activeZoneChanged();
    }
}

void TranscriptHoverCoordinator::clear(const QString& lineID) {
    if (activeLineID_.isEmpty() || activeLineID_ != lineID) {
        return;
    }
    activeLineID_.clear();
    Q_EMIT activeLineIDChanged();
    if (activeZone_ != Zone::None) {
        activeZone_ = Zone::None;
        Q_EMIT activeZoneChanged();
    }
}

void TranscriptHoverCoordinator::track(const QString& lineID, qreal x, qreal y, qreal width, qreal height,
                                       bool canEdit, bool isUserEdited) {
    set(lineID, TranscriptRowZones::zoneAt({x, y}, {width, height}, canEdit, isUserEdited));
}
