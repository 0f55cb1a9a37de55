#pragma once

#include <windows.h>

namespace orvella::win32 {

// Creates the editable multi-line box that takes the beacon line. It answers the messages of
// a multi-line EDIT box that the window and its users send (WM_GETTEXT, WM_SETTEXT,
// EM_SETSEL, EM_REPLACESEL, WM_PASTE, WM_SETFONT, EM_SETMARGINS, ...) and tells its parent
// of each change of its text with one EN_CHANGE; WM_SETTEXT, as in a multi-line EDIT box,
// tells nothing. After each paste (Ctrl+V, Shift+Insert, WM_PASTE, the menu's Paste) it tells
// EN_AFTER_PASTE, once the change is told, also where the paste changed nothing. It wraps at blanks, and
// anywhere once the text is longer than 10,000 characters; it has no scroll bars and keeps the caret in view.
// Unlike the system's EDIT box, which under Wine lays one long line out in a time growing with the square of
// its length, it measures the text once in a linear pass and paints only the lines on screen. The text, its
// lines, the caret, the selection and undo are a textbox::TextModel.
[[nodiscard]] HWND createInputBox(HWND parent, HINSTANCE instance, int id, DWORD style, DWORD exStyle);

}  // namespace orvella::win32
