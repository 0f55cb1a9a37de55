#pragma once

#include <string_view>

#include <windows.h>

namespace orvella::win32 {

// Sent by a box to its parent before its context menu opens, with the menu as the WPARAM: the
// parent appends the window's own commands, whose identifiers are kFirstWindowCommand or above.
// A command chosen among them reaches the parent as a WM_COMMAND with a null LPARAM.
inline constexpr UINT kAppendWindowCommands = WM_APP + 1;
inline constexpr UINT kFirstWindowCommand = 0x7000;

// The context menu of a read-only EDIT box, built here so that the window's commands follow
// the box's own: Undo, Cut, Paste and Delete greyed as EDIT has them for a read-only box, Copy
// while text is selected, Select All. From the keyboard (Shift+F10, the menu key) it opens at
// the box's corner.
void giveBoxMenu(HWND box);

// Opens `menu` at `at` (screen coordinates) for `owner` and gives the command chosen, 0 for
// none; from the keyboard, with its first item chosen, so that a screen reader says it at once.
UINT openMenu(HMENU menu, HWND owner, POINT at, bool fromKeyboard);

// Puts `text` on the clipboard as Unicode text, in place of what it held; false when the
// clipboard could not be had.
bool putOnClipboard(HWND owner, std::wstring_view text);

}  // namespace orvella::win32
