#pragma once

#include "ui/panel/TranscriptHoverCoordinator.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The hit zones of a transcript row, from its own size: the edit tile's
// 24 px at the right edge (its 4 px of row padding and the 20 px tile) and
// the revert tile's 22 px directly left of it (the tile and the 2 px gap).
// A row too narrow for a zone has none. Rectangles are half-open, so the
// row's right edge itself is outside it.
namespace TranscriptRowZones {

using Zone = TranscriptHoverCoordinator::Zone;

inline constexpr qreal editZoneWidth = 24;
inline constexpr qreal revertZoneWidth = 22;

// Empty unless the line can be edited and the row is wider than 28.
QRectF editRect(QSizeF row, bool canEdit);
// Empty unless the line can be edited, was edited by hand and the row is
// wider than 50.
QRectF revertRect(QSizeF row, bool canEdit, bool isUserEdited);
// None outside the row.
Zone zoneAt(QPointF point, QSizeF row, bool canEdit, bool isUserEdited);

// What a press at `point` does: a press on a tile acts at once, a second
// press anywhere asks to edit (the state refuses a pending line itself).
enum class PressAction { None, Edit, Revert };
PressAction pressAction(QPointF point, QSizeF row, bool canEdit, bool isUserEdited, int clickCount);

} // namespace TranscriptRowZones
