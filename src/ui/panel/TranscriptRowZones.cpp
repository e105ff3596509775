/*
 * Maps a point in a row's own coordinates to the zone under it and to what a press there does.
 * Hovering and pressing share the same rectangles, so the tile that lights up is the one that
 * acts.
 */
#include "ui/panel/TranscriptRowZones.h"

namespace TranscriptRowZones {

namespace {

// QRectF::contains counts the right and bottom edges in; a row's hit areas
// end just before them, as the next row or the scroll bar begins there.
bool holds(const QRectF& rect, QPointF point) {
    // An empty rectangle stands for a zone the row does not have and holds no point.
    return !rect.isEmpty() && point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

} // namespace

QRectF editRect(QSizeF row, bool canEdit) {
    if (!canEdit || row.width() <= 28) {
        return {};
    }
    return {row.width() - editZoneWidth, 0, editZoneWidth, row.height()};
}

QRectF revertRect(QSizeF row, bool canEdit, bool isUserEdited) {
    if (!canEdit || !isUserEdited || row.width() <= 50) {
        return {};
    }
    // In a row 200 wide this spans 154 to 176 and the edit zone 176 to 200; x = 176 belongs to the
    // edit zone alone, since right edges are excluded.
    return {row.width() - editZoneWidth - revertZoneWidth, 0, revertZoneWidth, row.height()};
}

Zone zoneAt(QPointF point, QSizeF row, bool canEdit, bool isUserEdited) {
    if (!holds(QRectF(QPointF(0, 0), row), point)) {
        return Zone::None;
    }
    if (canEdit) {
        if (holds(editRect(row, canEdit), point)) {
            return Zone::EditButton;
        }
        if (isUserEdited && holds(revertRect(row, canEdit, isUserEdited), point)) {
            return Zone::RevertButton;
        }
    }
    return Zone::Row;
}

// Tiles are tested before the click count, so a second press on the revert tile still reverts.
// Elsewhere the count alone decides, whatever canEdit says.
PressAction pressAction(QPointF point, QSizeF row, bool canEdit, bool isUserEdited, int clickCount) {
    if (canEdit && holds(editRect(row, canEdit), point)) {
        return PressAction::Edit;
    }
    if (canEdit && isUserEdited && holds(revertRect(row, canEdit, isUserEdited), point)) {
        return PressAction::Revert;
    }
    return clickCount >= 2 ? PressAction::Edit : PressAction::None;
}

} // namespace TranscriptRowZones
