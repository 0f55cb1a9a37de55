// Writes the globe icon into the given folder: globe.png (67 x 67, the window's icon),
// globe.ico (the Windows file icon), and for the desktop's icon theme globe-N.png at each
// theme size and globe.svg.
//
//   draw_globe OUTPUT_DIR
#include <cstdio>

#include <QFile>
#include <QGuiApplication>

#include "app/icon/globe_icon.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_globe OUTPUT_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const QImage icon = drawGlobe();
    bool written =
        icon.save(dir + QStringLiteral("globe.png")) && icon.save(dir + QStringLiteral("globe.ico"));
    for (const int size : kThemeIconSizes)
        written = written && drawGlobe(size).save(dir + QStringLiteral("globe-%1.png").arg(size));
    QFile svg(dir + QStringLiteral("globe.svg"));
    written = written && svg.open(QIODevice::WriteOnly) && svg.write(drawGlobeSvg()) > 0 && svg.flush();
    if (!written) {
        std::fprintf(stderr, "draw_globe: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
