#pragma once

#include <QImage>

// The program's globe: a glossy globe, blue sea with the yellow-green land of North and
// Central America and a dark rim; every pixel fully opaque or fully transparent.
inline constexpr int kGlobeSize = 67;
[[nodiscard]] QImage drawGlobe(int size = kGlobeSize);
