#pragma once

#include <QPoint>
#include <QRect>

// Window geometry is kept in twips; Qt's device-independent pixels are 96 per inch.
namespace orvella::ui {

inline constexpr int kTwipsPerPixel = 15;

struct TwipsRect {
    int left;
    int top;
    int width;
    int height;
};

struct TwipsPoint {
    int x;
    int y;
};

constexpr int toPixels(int twips)
{
    return twips / kTwipsPerPixel;
}

constexpr QRect toPixels(TwipsRect r)
{
    return {toPixels(r.left), toPixels(r.top), toPixels(r.width), toPixels(r.height)};
}

constexpr QPoint toPixels(TwipsPoint p)
{
    return {toPixels(p.x), toPixels(p.y)};
}

}  // namespace orvella::ui
