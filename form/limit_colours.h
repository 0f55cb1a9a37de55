#pragma once

#include "form/form1_controls.h"

// How a field box shows a value out of limits, for both windows: a background and a text
// colour that replace the box's own while the state lasts, and a sign that tells the state
// without colour; its font and alignment stay, and copying the box still gives its value alone.
//
// The colours: black on amber (11.5:1) and white on red (5.9:1), above the 4.5:1 that body
// text needs. Against a box in limits (white), amber differs by 1.8:1 in luminance and red by
// 5.9:1, and in greyscale they are 180 and 43 against 255; under simulated tritanopia (Machado
// 2009) by 2.0:1 and 5.0:1, and amber from red by 2.5:1. The sign does the rest:
//
// - a border kSignBorder thick along the box's edge, over its frame, in kSignBorderColour;
// - triangles kSignWidth wide and kSignHeight high in the state's text colour, in the band
//   between the top border and the line of text, at the box's right end, their right end
//   kSignInset inside the border: pointing up for a value above its limit, down for one below;
//   one for yellow, two side by side kSignGap apart for red ("▲", "▲▲", "▼", "▼▼").
//
// That band holds no ink of the digits, signs and letters the boxes show, so the sign covers
// none of them and takes no room from the text; a box's bottom edge is no place for it, since
// the next box of its column overlaps it. The sign is drawn, not written, so the box's text
// stays the value. Lengths are in pixels at 96 dpi; a window scales them with the rest.
namespace orvella::form {

struct LimitColours {
    Rgb background;
    Rgb text;
};

inline constexpr LimitColours kYellowLimit{{255, 176, 0}, {0, 0, 0}};
inline constexpr LimitColours kRedLimit{{204, 0, 0}, {255, 255, 255}};

inline constexpr int kSignBorder = 2;
inline constexpr Rgb kSignBorderColour{0, 0, 0};
inline constexpr int kSignWidth = 5;
inline constexpr int kSignHeight = 3;
inline constexpr int kSignGap = 1;
inline constexpr int kSignInset = 2;

struct LimitSign {
    LimitColours colours;
    bool above;     // the triangles point up; else down
    int triangles;  // 1 for a yellow state, 2 for a red one
};

}  // namespace orvella::form
