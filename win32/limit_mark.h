#pragma once

#include <optional>

#include <windows.h>

#include "form/box_limits.h"

namespace orvella::win32 {

// The sign that tells a field box's limit state without its colour, as form/limit_colours.h
// has it for both windows, drawn over the box so that its text stays the value: the border over
// the box's sunken frame, no thicker than the frame (which Wine keeps 2 pixels at every size),
// and the triangles at the top right, in the band above the line of text, in the state's text
// colour. Lengths are scaled from 96 dpi with the window.
struct LimitMark {
    bool above = false;  // the triangles point up
    int triangles = 1;   // 1 for a yellow state, 2 for a red one
    COLORREF ink = 0;    // the triangles'
    COLORREF border = 0;
};

// The sign of a box in `state` (form::limitSign), in the colours given; none in limits.
[[nodiscard]] std::optional<LimitMark> limitMark(limits::State state, COLORREF ink, COLORREF border);

// Draws `mark` over `box` after each of its paints, or, with none, nothing; repaints the box.
void markLimitState(HWND box, std::optional<LimitMark> mark);

}  // namespace orvella::win32
