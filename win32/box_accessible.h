#pragma once

#include <string>

#include <windows.h>

namespace orvella::win32 {

// Gives `box` an accessible name and description: the stacking order puts the boxes next to
// each other, so the system's rule of naming an edit after the label before it finds the
// wrong control. Answers WM_GETOBJECT with the system's own object for the box, with only
// the name and the description replaced, and sets them as annotations too where the system
// has them (COM must be started on the thread first). A box of a class of this program's own,
// which the system knows only as a client area, is given as editable text with its text as
// the value when `ownTextBox` is true.
void nameBox(HWND box, std::wstring name, std::wstring description, bool ownTextBox = false);
// Replaces the description of a box named by nameBox, and tells assistive technology of a change
// (EVENT_OBJECT_DESCRIPTIONCHANGE, which NVDA says at once for the focused box); with
// `tellAgain`, also of the same description again.
void describeBox(HWND box, std::wstring description, bool tellAgain = false);
// Has a screen reader say `text` at once, as UI Automation's notification of an action done by
// `box` (Narrator and NVDA say it, whatever has the focus), where the system has one: Windows 10
// 1709 and later. False where it could not be raised; Wine 8 has no UI Automation events.
bool announce(HWND box, const std::wstring& text);

}  // namespace orvella::win32
