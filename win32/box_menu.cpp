/*
 * Gives a box a context menu of its own by subclassing it: WM_CONTEXTMENU goes to boxMenu, which
 * builds the menu, lets the parent append its commands and has openMenu run it. The identifier
 * that comes back decides where the command goes: Copy and Select All to the box as messages, the
 * window's commands to the parent. openMenu and putOnClipboard serve the form's window as well.
 */
#include "win32/box_menu.h"

#include <commctrl.h>

namespace orvella::win32 {
namespace {

constexpr UINT_PTR kSubclassId = 0x424d;  // "BM"

// Starts at 1 because openMenu gives 0 when nothing was chosen; the values must stay below
// kFirstWindowCommand.
enum BoxCommand : UINT { kUndo = 1, kCut, kCopy, kPaste, kDelete, kSelectAll };

void boxMenu(HWND box, LPARAM at)
{
    // Screen coordinates are signed: on a monitor left of the primary one a low word of 0xFF9C
    // means -100, not 65436.
    POINT p{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    const bool fromKeyboard = at == -1;
    if (fromKeyboard) {
        RECT r;
        GetWindowRect(box, &r);
        p = {r.left, r.bottom};
    }
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const auto length = static_cast<DWORD>(GetWindowTextLengthW(box));
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    const auto item = [&](UINT id, const wchar_t* text, bool enabled) {
        AppendMenuW(menu, enabled ? MF_STRING : MF_STRING | MF_GRAYED, id, text);
    };
    item(kUndo, L"&Undo", false);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(kCut, L"Cu&t", false);
    item(kCopy, L"&Copy", start != end);
    item(kPaste, L"&Paste", false);
    item(kDelete, L"&Delete", false);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // Greyed when nothing is left to select: of 10 characters, a selection from 0 to 10 greys it,
    // one from 0 to 9 does not. An empty box greys it too.
    item(kSelectAll, L"Select &All", start != 0 || end != length);
    HWND parent = GetParent(box);
    SendMessageW(parent, kAppendWindowCommands, reinterpret_cast<WPARAM>(menu), 0);
    SetFocus(box);
    const UINT chosen = openMenu(menu, box, p, fromKeyboard);
    DestroyMenu(menu);
    if (chosen == kCopy)
        SendMessageW(box, WM_COPY, 0, 0);
    else if (chosen == kSelectAll)
        SendMessageW(box, EM_SETSEL, 0, -1);
    else if (chosen >= kFirstWindowCommand)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

LRESULT CALLBACK menuProcedure(HWND box, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR)
{
    if (message == WM_CONTEXTMENU) {
        boxMenu(box, l);
        return 0;
    }
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(box, menuProcedure, kSubclassId);
    return DefSubclassProc(box, message, w, l);
}

}  // namespace

void giveBoxMenu(HWND box)
{
    SetWindowSubclass(box, menuProcedure, kSubclassId, 0);
}

UINT openMenu(HMENU menu, HWND owner, POINT at, bool fromKeyboard)
{
    // The menu's own loop takes the key from the queue as it opens: its first item chosen.
    if (fromKeyboard)
        PostMessageW(owner, WM_KEYDOWN, VK_DOWN, 0);
    const auto chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
    if (fromKeyboard) {
        // Closed before the key was taken: the key is not the box's.
        MSG left;
        PeekMessageW(&left, owner, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
    }
    return chosen;
}

bool putOnClipboard(HWND owner, std::wstring_view text)
{
    if (!OpenClipboard(owner))
        return false;
    EmptyClipboard();
    bool put = false;
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
        auto* copy = static_cast<wchar_t*>(GlobalLock(memory));
        text.copy(copy, text.size());
        copy[text.size()] = L'\0';
        GlobalUnlock(memory);
        // Once this succeeds the system owns the memory, so it is freed here only on failure.
        put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        if (!put)
            GlobalFree(memory);
    }
    CloseClipboard();
    return put;
}

}  // namespace orvella::win32
