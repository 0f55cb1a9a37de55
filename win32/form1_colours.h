#pragma once

#include <windows.h>

namespace orvella::win32 {

// A field box's colours while its value is out of limits.
struct LimitPaint {
    COLORREF background;
    COLORREF text;
};

// The colours the window paints with: the form's fixed ones, or, while high contrast is on,
// the system's throughout, so that the labels stay readable in a dark scheme.
struct Form1Colours {
    COLORREF background;  // the window and its labels
    COLORREF labelText;
    COLORREF boxBackground;  // the read-only boxes, painted like editable ones
    COLORREF boxText;
    bool tableColours;  // the control table's own text colours apply
    COLORREF lines;     // the arrow, drawn over the labels
    LimitPaint yellow;  // a box whose value crossed a yellow limit
    LimitPaint red;
    COLORREF markBorder;  // the border of a box out of limits (LimitMark)
};

[[nodiscard]] bool highContrastOn();
[[nodiscard]] Form1Colours form1Colours(bool highContrast);

}  // namespace orvella::win32
