#include "ui/shell/StatusGlyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace StatusGlyph {

namespace {

constexpr qreal haloWidth = 0.9;
constexpr double haloOpacity = 0.7;

} // namespace

QImage render(bool running, bool dark, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 18.0, side / 18.0);

    struct Bar {
        qreal x, top, bottom;
    };
    constexpr Bar bars[] = {
        {3.25, 7.25, 10.75}, {6.25, 4.85, 13.15}, {9.25, 2.4, 15.6}, {12.25, 5.55, 12.45}, {15.25, 7.45, 10.75},
    };
    QPainterPath path;
    for (const Bar& bar : bars) {
        path.moveTo(bar.x, bar.top);
        path.lineTo(bar.x, bar.bottom);
    }

    QColor barColor;
    QColor dotColor;
    if (running) {
        barColor = dark ? QColor(Qt::white) : QColor::fromRgbF(0.07f, 0.09f, 0.14f, 0.9f);
        dotColor = dark ? QColor(52, 211, 153) : QColor(16, 185, 129);
    } else {
        const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
        barColor = ink;
        barColor.setAlphaF(0.96f);
        dotColor = ink;
        dotColor.setAlphaF(0.36f);
    }
    const qreal radius = running ? 1.62 : 1.48;
    const QPointF dotCentre(15.15, 4.25);

    // The tray's own background is not known (a dark theme can have a light
    // panel and the other way round): a thin halo in the opposite ink keeps
    // the glyph visible on either.
    QColor halo = dark ? QColor(Qt::black) : QColor(Qt::white);
    halo.setAlphaF(haloOpacity);
    QPen haloPen(halo, 1.5 + 2 * haloWidth);
    haloPen.setCapStyle(Qt::RoundCap);
    painter.setPen(haloPen);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(dotCentre, radius + haloWidth, radius + haloWidth);

    // The glyph replaces the halo where they overlap rather than mixing
    // with it, so its own colours stay exact.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QPen pen(barColor, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);

    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColor);
    painter.drawEllipse(dotCentre, radius, radius);
    return image;
}

QIcon icon(bool running, bool dark) {
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        icon.addPixmap(QPixmap::fromImage(render(running, dark, side)));
    }
    return icon;
}

QString accessibleText(bool running) {
    return running ? QStringLiteral("Quillmere（正在伴读）") : QStringLiteral("Quillmere");
}

} // namespace StatusGlyph
