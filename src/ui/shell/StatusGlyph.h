#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The tray glyph: five bars and a dot on an 18-unit square. Idle it is drawn
// in the desktop's ink (white bars on a dark appearance, black on a light
// one) with a faint dot; while a session runs the bars stay in the ink and
// the dot turns green. A halo in the opposite ink rings bars and dot, so the
// glyph shows on a light and on a dark tray whatever the appearance.
namespace StatusGlyph {

QImage render(bool running, bool dark, int sidePixels);
// Every size trays commonly ask for.
QIcon icon(bool running, bool dark);
// The tool tip and accessible name.
QString accessibleText(bool running);

} // namespace StatusGlyph
