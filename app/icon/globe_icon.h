#pragma once

#include <array>

#include <QImage>

class QPainter;

// The program's globe: a glossy globe, blue sea with the yellow-green land of North and
// Central America and a dark rim; every pixel fully opaque or fully transparent.
inline constexpr int kGlobeSize = 67;
// The sizes a desktop's icon theme asks for, besides the scalable one.
inline constexpr std::array kThemeIconSizes{16, 22, 24, 32, 48, 64, 128, 256};
[[nodiscard]] QImage drawGlobe(int size = kGlobeSize);
// The same drawing as shapes on any painter (an SVG generator too): an icon of `size` pixels,
// drawn `scale` times larger.
void paintGlobe(QPainter& painter, double size, double scale = 1);
// The scalable icon as SVG, drawn as an icon of 256 pixels.
[[nodiscard]] QByteArray drawGlobeSvg();
