#pragma once

#include <optional>

#include <windows.h>

#include "limits/limits.h"

namespace orvella::win32 {

// The sign that tells a field box's limit state without its colour, drawn over the box, so that
// its text stays the value: a border kBorder thick along the box's edge, over its sunken frame
// and no thicker than the frame (which Wine keeps 2 pixels at every size), and at the top right, in the band
// above the line of text, triangles kWidth wide and kHeight high in the state's text colour, their right end
// kInset inside the client area: pointing up for a value above its limit and down below it, one for a yellow
// state and two, kGap apart, for a red one. Lengths are pixels at 96 dpi, scaled with the window. The Linux
// window draws the same sign; this is the one place of the Windows window's.
struct LimitMark {
    static constexpr int kBorder = 2;
    static constexpr int kWidth = 5;
    static constexpr int kHeight = 3;
    static constexpr int kGap = 1;
    static constexpr int kInset = 2;

    bool above = false;  // the triangles point up
    int triangles = 1;   // 1 for a yellow state, 2 for a red one
    COLORREF ink = 0;    // the triangles'
    COLORREF border = 0;
};

// The sign of a box in `state`, in the colours given; none in limits.
[[nodiscard]] std::optional<LimitMark> limitMark(limits::State state, COLORREF ink, COLORREF border);

// Draws `mark` over `box` after each of its paints, or, with none, nothing; repaints the box.
void markLimitState(HWND box, std::optional<LimitMark> mark);

}  // namespace orvella::win32
