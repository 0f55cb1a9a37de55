// Writes the globe icon into the given folder: globe.png (67 x 67, the window's icon),
// globe-64.png (for the desktop's icon theme) and globe.ico (the Windows file icon).
//
//   draw_globe OUTPUT_DIR
#include <cstdio>

#include <QGuiApplication>

#include "globe_icon.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_globe OUTPUT_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QImage icon = drawGlobe();
    if (!icon.save(dir + QStringLiteral("/globe.png")) || !icon.save(dir + QStringLiteral("/globe.ico")) ||
        !drawGlobe(64).save(dir + QStringLiteral("/globe-64.png"))) {
        std::fprintf(stderr, "draw_globe: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
