#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>

#include "form/form1_controls.h"

// The window's control table in Qt's terms: its pixels are device-independent, 96 per inch.
namespace orvella::ui {

using namespace orvella::form;

inline constexpr int kTwipsPerPixel = kTwipsPerInch / 96;

// Stands in for the bold face where it is missing, and is the face of all other controls.
inline constexpr char kRegularFace[] = "Liberation Sans";
// Draws what the regular face lacks (the Arabic-Indic digits of ar_EG and ckb_IQ in the time
// box), asked for by name: the platform's own fallback may be a monospace, or a face without
// those glyphs.
inline constexpr char kFallbackFace[] = "DejaVu Sans";
inline constexpr double kRegularPointSize = 8.25;

// The colours the Qt window fixes where its kinds of control would take the desktop's: a theme's
// palette (Qt's GTK theme with Adwaita:dark, a dark QPalette) would put light text on the fixed
// light grey and turn the boxes dark around the fixed dark-blue and limit colours. They are the
// system colours the window was drawn with: black text, white boxes, black lines. The selection
// keeps the desktop's pair of colours.
inline constexpr Rgb kTextColour{0, 0, 0};
inline constexpr Rgb kBoxColour{255, 255, 255};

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

constexpr QColor toQColor(Rgb c)
{
    return {c.red, c.green, c.blue};
}

}  // namespace orvella::ui
