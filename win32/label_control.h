#pragma once

#include <windows.h>

namespace orvella::win32 {

class Form1;

// A label: a system STATIC control, so that tools that read the screen know it as text, with
// the arrow's lines drawn over it where they cross it. The parent's WM_CTLCOLORSTATIC gives
// its opaque background; it never takes the focus and lets the mouse through.
[[nodiscard]] HWND createLabel(const Form1& form, HINSTANCE instance, const wchar_t* caption, int id);

}  // namespace orvella::win32
