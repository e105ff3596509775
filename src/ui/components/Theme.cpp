/*
 * Answers each colour role by asking Appearance for the scheme at the moment of the call, so no
 * colour is cached and the one changed() signal is enough to make views read them again. The type
 * sizes work from the application font: its height in pixels gives a scale, and points() applies
 * that scale to a designed size. buttonLook() puts the roles together into a map that QML reads by
 * key.
 */
#include "ui/components/Theme.h"

#include "ui/components/Appearance.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QQmlEngine>

#include <algorithm>

namespace {

QColor rgb(double r, double g, double b) {
    return QColor::fromRgbF(float(r), float(g), float(b));
}
QColor grey(double level) {
    return rgb(level, level, level);
}
// White and black with an alpha serve for outlines, which so take on some of the surface beneath
// them.
QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}
QColor black(double alpha) {
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}

} // namespace

Theme::Theme(QObject* parent) : QObject(parent) {
    connect(&Appearance::instance(), &Appearance::schemeChanged, this, &Theme::changed);
}

Theme& Theme::instance() {
    // Made on the first call and parented to the Appearance singleton, whose scheme signal it
    // follows.
    static Theme* theme = new Theme(&Appearance::instance());
    return *theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    Theme* theme = &instance();
    // The same object is handed to every engine, so no engine may delete it when it goes.
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

bool Theme::dark() const {
    return Appearance::instance().isDark();
}

QColor Theme::pick(const QColor& darkValue, const QColor& lightValue) const {
    return dark() ? darkValue : lightValue;
}

QColor Theme::strongText() const { return pick(Qt::white, rgb(0.07, 0.09, 0.14)); }
QColor Theme::bodyText() const { return pick(grey(0.84), rgb(0.22, 0.26, 0.34)); }
QColor Theme::mutedText() const { return pick(grey(0.69), rgb(0.36, 0.41, 0.49)); }
QColor Theme::accentText() const { return pick(rgb(0.52, 0.78, 1.0), rgb(0.04, 0.35, 0.8)); }
QColor Theme::windowBackground() const { return pick(rgb(0.11, 0.118, 0.138), rgb(0.945, 0.952, 0.968)); }
QColor Theme::barBackground() const { return pick(rgb(0.145, 0.155, 0.18), rgb(0.905, 0.916, 0.938)); }
QColor Theme::divider() const { return pick(white(0.15), black(0.12)); }
QColor Theme::cardFill() const { return pick(rgb(0.168, 0.18, 0.21), Qt::white); }
QColor Theme::cardBorder() const { return pick(white(0.16), black(0.12)); }
QColor Theme::neutralFill() const { return pick(rgb(0.215, 0.228, 0.265), rgb(0.952, 0.958, 0.975)); }
QColor Theme::neutralBorder() const { return pick(white(0.2), black(0.15)); }
QColor Theme::infoFill() const { return pick(rgb(0.16, 0.28, 0.46), rgb(0.89, 0.94, 1.0)); }
QColor Theme::accentBorder() const { return pick(rgb(0.42, 0.72, 1.0), rgb(0.10, 0.47, 0.94)); }
QColor Theme::primaryTint() const { return pick(rgb(0.24, 0.58, 1.0), rgb(0.05, 0.42, 0.9)); }
// Brighter than the accent border in the dark appearance and deeper in the
// light one, so a ring stands apart from a selected option's outline and
// reads against every surface it is drawn on.
QColor Theme::focusRing() const {
    return pick(rgb(0.6, 0.84, 1.0), rgb(0.0, 0.33, 0.86));
}
QColor Theme::fieldFill() const { return pick(rgb(0.12, 0.128, 0.148), Qt::white); }
QColor Theme::fieldBorder() const { return pick(white(0.26), black(0.22)); }
QColor Theme::success() const { return pick(rgb(0.34, 0.9, 0.56), rgb(0.05, 0.52, 0.25)); }
QColor Theme::warning() const { return pick(rgb(1.0, 0.78, 0.3), rgb(0.7, 0.38, 0.02)); }
QColor Theme::runningFill() const { return pick(rgb(0.11, 0.28, 0.19), rgb(0.88, 0.97, 0.91)); }
QColor Theme::warmFill() const { return pick(rgb(0.30, 0.23, 0.10), rgb(1.0, 0.95, 0.84)); }
QColor Theme::errorText() const { return pick(rgb(1.0, 0.48, 0.48), rgb(0.78, 0.13, 0.15)); }
QColor Theme::errorFill() const { return pick(rgb(0.32, 0.13, 0.15), rgb(1.0, 0.9, 0.9)); }

namespace {

qreal logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

void Theme::preferChineseFace() {
    const QString face = QString::fromLatin1(chineseFamily);
    // Qt would accept a family that is not installed and substitute another, so the face is looked
    // up first.
    if (!QFontDatabase::hasFamily(face)) {
        return;
    }
    QFont font = QGuiApplication::font();
    // Makes a second call harmless: the face is already in the list and the font is left alone.
    if (font.families().contains(face)) {
        return;
    }
    // The family the desktop's font resolves to, not its name: an alias
    // ("Sans Serif") matches nothing by itself, and the list's next family
    // would then draw the Latin text too.
    const QStringList families{QFontInfo(font).family(), face};
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

qreal Theme::desktopFontPixels() {
    // The application's font is the platform theme's general font unless
    // the program sets one (it does not; the screenshots do, to picture a
    // larger desktop font).
    const QFont font = QGuiApplication::font();
    if (font.pixelSize() > 0) {
        return font.pixelSize();
    }
    // pointSizeF() is -1 for a font sized in pixels, hence the test. A 10 pt font at 96 dpi gives
    // 10 × 96 / 72, about 13.3 pixels.
    const qreal pointSize = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    return pointSize * logicalDpi() / 72.0;
}

qreal Theme::fontScaleFor(qreal pixels) {
    // Written as a negation so that NaN is caught along with zero and negative sizes; it would
    // pass through the clamp unchanged.
    if (!(pixels > 0)) {
        return 1.0;
    }
    // 13.3 pixels give about 1.21; 9 pixels would give 0.82 and are held at 1, and 24 would give
    // 2.18 and are held at 2.
    return std::clamp(pixels / kitTextPixels, 1.0, 2.0);
}

qreal Theme::fontScale() {
    return fontScaleFor(desktopFontPixels());
}

qreal Theme::points(qreal pixels) {
    // The screen's dpi cancels out when the font is drawn, leaving pixels × scale. At 96 dpi and a
    // scale of 1.21, 10.5 becomes about 9.5 pt, which is drawn 12.7 pixels high.
    return pixels * fontScale() * 72.0 / logicalDpi();
}

qreal Theme::iconPoints(qreal pixels) {
    // The same conversion without the scale: 16 pixels at 96 dpi are 12 pt whatever the desktop
    // font.
    return pixels * 72.0 / logicalDpi();
}

QVariantMap Theme::buttonLook(ButtonKind kind, bool compact, bool enabled, bool pressed, const QColor& tint) const {
    // Both styles fill the same nine keys, so a view can read any of them without asking which
    // kind it has; a key added to one branch belongs in the other too.
    QVariantMap look;
    look[QStringLiteral("radius")] = compact ? 5.5 : 6.5;
    if (kind == ButtonKind::Primary) {
        // Both tests are needed: a default QColor is invalid yet reports full alpha, while
        // Qt::transparent is valid with alpha 0.
        const QColor base = tint.isValid() && tint.alpha() > 0 ? tint : primaryTint();
        QColor fill = base;
        // Disabled is tested before pressed, so a button disabled while held down shows the
        // neutral fill.
        if (!enabled) {
            fill = neutralFill();
        } else if (pressed) {
            // Scales the tint's own alpha instead of replacing it: an opaque tint goes to 0.82,
            // one at 0.5 to 0.41.
            fill.setAlphaF(base.alphaF() * 0.82f);
        }
        look[QStringLiteral("fill")] = fill;
        look[QStringLiteral("border")] = enabled ? white(0.18) : neutralBorder();
        look[QStringLiteral("label")] = enabled ? QColor(Qt::white) : mutedText();
        look[QStringLiteral("labelOpacity")] = 1.0;
        look[QStringLiteral("fontSize")] = compact ? 11.0 : 12.0;
        look[QStringLiteral("fontWeight")] = emphasisWeight;
        look[QStringLiteral("paddingH")] = compact ? 9.0 : 11.0;
        look[QStringLiteral("paddingV")] = compact ? 4.0 : 5.0;
        return look;
    }
    // The secondary fill does not change with the enabled state; only the
    // label dims.
    if (pressed && enabled) {
        // The same pair of colours as infoFill(), written out here, so a change to that role does
        // not reach the pressed button.
        look[QStringLiteral("fill")] = pick(rgb(0.16, 0.28, 0.46), rgb(0.89, 0.94, 1.0));
    } else {
        look[QStringLiteral("fill")] = neutralFill();
    }
    look[QStringLiteral("border")] = neutralBorder();
    look[QStringLiteral("label")] = enabled ? strongText() : mutedText();
    // The muted colour is dimmed further by the opacity, whereas a disabled primary label keeps
    // full opacity because its fill has changed as well.
    look[QStringLiteral("labelOpacity")] = enabled ? 1.0 : 0.55;
    look[QStringLiteral("fontSize")] = compact ? 11.0 : 11.5;
    look[QStringLiteral("fontWeight")] = int(QFont::Medium);
    look[QStringLiteral("paddingH")] = compact ? 8.0 : 10.0;
    look[QStringLiteral("paddingV")] = compact ? 3.5 : 4.5;
    return look;
}
