#pragma once

#include <windows.h>

namespace orvella::win32 {

// The colours the window paints with: the form's fixed ones, or, while high contrast is on,
// the system's throughout, so that the labels stay readable in a dark scheme.
struct Form1Colours {
    COLORREF background;  // the window and its labels
    COLORREF labelText;
    COLORREF boxBackground;  // the read-only boxes, painted like editable ones
    COLORREF boxText;
    bool tableColours;  // the control table's own text colours apply
    COLORREF lines;     // the arrow, drawn over the labels
};

[[nodiscard]] bool highContrastOn();
[[nodiscard]] Form1Colours form1Colours(bool highContrast);

}  // namespace orvella::win32
