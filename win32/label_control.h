#pragma once

#include <windows.h>

namespace orvella::win32 {

class Form1;

// A label: its caption left-aligned from its left edge in the button-text colour, on an
// opaque background of the window's colour, with the arrow's lines drawn over it where they
// cross it. It never takes the focus and lets the mouse through.
inline constexpr wchar_t kLabelClass[] = L"OrvellaLabel";

void registerLabelClass(HINSTANCE instance);

// A visible label child of `form`'s window with `caption`.
[[nodiscard]] HWND createLabel(const Form1& form, HINSTANCE instance, const wchar_t* caption, int id);

}  // namespace orvella::win32
