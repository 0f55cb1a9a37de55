#include "app/icon/globe_icon.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QSvgGenerator>

namespace {

// North and Central America on a disc of radius 1 around the origin, x right, y down.
const QPolygonF& americas()
{
    static const QPolygonF outline{{
        {-0.86, -0.50}, {-0.72, -0.62}, {-0.52, -0.78}, {-0.25, -0.86}, {0.02, -0.84}, {0.22, -0.70},
        {0.12, -0.55},  {0.05, -0.42},  {0.22, -0.48},  {0.40, -0.58},  {0.52, -0.44}, {0.48, -0.30},
        {0.36, -0.18},  {0.30, -0.04},  {0.36, 0.10},   {0.30, 0.14},   {0.20, 0.04},  {0.04, 0.06},
        {-0.02, 0.20},  {0.06, 0.34},   {0.18, 0.40},   {0.30, 0.52},   {0.40, 0.66},  {0.30, 0.70},
        {0.16, 0.58},   {0.00, 0.48},   {-0.18, 0.34},  {-0.30, 0.20},  {-0.40, 0.02}, {-0.46, -0.16},
        {-0.60, -0.30}, {-0.76, -0.38},
    }};
    return outline;
}

const QPolygonF& greenland()
{
    static const QPolygonF outline{{
        {0.34, -0.90},
        {0.56, -0.84},
        {0.60, -0.70},
        {0.48, -0.62},
        {0.36, -0.70},
    }};
    return outline;
}

}  // namespace

void paintGlobe(QPainter& painter, double size, double scale)
{
    // The rim is 2 pixels wide at the window's 67 and the theme's 64, 1 at the small sizes,
    // and grows with the icon from there; the margin outside it is three quarters of it.
    const double rim = std::max(1.0, std::round(size / 32)) * scale;
    const double big = size * scale;
    const double radius = big / 2 - 0.75 * rim;
    const QPointF centre(big / 2, big / 2);
    QPainterPath disc;
    disc.addEllipse(centre, radius, radius);

    QRadialGradient sea(centre - QPointF(radius, radius) * 0.35, radius * 1.5);
    sea.setColorAt(0.0, QColor(110, 170, 255));
    sea.setColorAt(0.6, QColor(20, 80, 200));
    sea.setColorAt(1.0, QColor(5, 25, 90));
    painter.fillPath(disc, sea);

    painter.save();
    painter.setClipPath(disc);
    painter.translate(centre);
    painter.scale(radius, radius);
    QRadialGradient land(QPointF(-0.3, -0.3), 1.4);
    land.setColorAt(0.0, QColor(220, 235, 90));
    land.setColorAt(1.0, QColor(110, 150, 30));
    painter.setPen(Qt::NoPen);
    painter.setBrush(land);
    // Greenland reaches past the disc by less than half the rim, which hides it where a
    // painter keeps no clip.
    painter.drawPolygon(americas());
    painter.drawPolygon(greenland());
    painter.restore();

    // The gloss: a soft white highlight in the upper left.
    QRadialGradient gloss(centre - QPointF(radius, radius) * 0.45, radius * 0.75);
    gloss.setColorAt(0.0, QColor(255, 255, 255, 190));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.fillPath(disc, gloss);

    painter.setPen(QPen(QColor(10, 20, 50), rim));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
}

QImage drawGlobe(int size)
{
    // Drawn four times larger and scaled down, for smooth edges inside the disc.
    constexpr int scale = 4;
    QImage image(size * scale, size * scale, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlobe(painter, size, scale);
    painter.end();

    QImage icon = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A 1-bit mask: each pixel is opaque or transparent.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QColor c = icon.pixelColor(x, y);
            icon.setPixelColor(x, y,
                               c.alpha() >= 128 ? QColor(c.red(), c.green(), c.blue()) : QColor(0, 0, 0, 0));
        }
    }
    return icon;
}

QByteArray drawGlobeSvg()
{
    constexpr int size = 256;
    QBuffer svg;
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    generator.setSize(QSize(size, size));
    generator.setViewBox(QRect(0, 0, size, size));
    generator.setTitle(QStringLiteral("Orvella Beacon"));
    generator.setDescription(QStringLiteral("A globe with North and Central America"));
    QPainter painter(&generator);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlobe(painter, size);
    painter.end();
    return svg.data();
}
