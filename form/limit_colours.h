#pragma once

#include "form/form1_controls.h"

// How a field box shows a value out of limits, for both windows: a background and a text
// colour that replace the box's own while the state lasts; its font and alignment stay. Black
// on yellow has a contrast of 19.6:1, white on red 5.9:1, above the 4.5:1 that body text
// needs, whatever the system's text colour.
namespace orvella::form {

struct LimitColours {
    Rgb background;
    Rgb text;
};

inline constexpr LimitColours kYellowLimit{{255, 255, 0}, {0, 0, 0}};
inline constexpr LimitColours kRedLimit{{204, 0, 0}, {255, 255, 255}};

}  // namespace orvella::form
