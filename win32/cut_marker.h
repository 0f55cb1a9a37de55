#pragma once

#include <windows.h>

namespace orvella::win32 {

// Which ends of a box's one line of text lie beyond the box's edges.
struct CutEnds {
    bool start = false;
    bool end = false;
};
[[nodiscard]] CutEnds cutEnds(HWND box);

// The boxes and their face are fixed, so a text wider than its box cannot be made to fit:
// after each paint of `box`, three dots at an edge shows that its text goes on there.
// The text itself stays whole, for copying and for the caret.
void markCutText(HWND box);

}  // namespace orvella::win32
