#include "cut_marker.h"

#include <commctrl.h>

#include <string>

namespace orvella::win32 {
namespace {

constexpr UINT_PTR kSubclassId = 0x434d;  // "CM"

std::wstring textOf(HWND box)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    return text;
}

SIZE extentIn(HDC dc, const std::wstring& text)
{
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

// U+2026 where the face has it, three full stops where it does not.
std::wstring ellipsis(HDC dc)
{
    WORD glyph = 0;
    if (GetGlyphIndicesW(dc, L"\u2026", 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xffff)
        return L"\u2026";
    return L"...";
}

void paintMarks(HWND box, CutEnds cut)
{
    RECT area{};
    SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    HDC dc = GetDC(box);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
    // The parent sets the box's colours into the DC, as for the box's own painting.
    SendMessageW(GetParent(box), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(box));
    const std::wstring mark = ellipsis(dc);
    const SIZE size = extentIn(dc, mark);
    const int top = area.top + (area.bottom - area.top - size.cy) / 2;
    for (const bool atStart : {true, false}) {
        if (atStart ? !cut.start : !cut.end)
            continue;
        RECT cell = area;
        if (atStart)
            cell.right = cell.left + size.cx;
        else
            cell.left = cell.right - size.cx;
        ExtTextOutW(dc, cell.left, top, ETO_OPAQUE | ETO_CLIPPED, &cell, mark.c_str(),
                    static_cast<UINT>(mark.size()), nullptr);
    }
    SelectObject(dc, previous);
    ReleaseDC(box, dc);
}

LRESULT CALLBACK markingProcedure(HWND box, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR)
{
    const LRESULT result = DefSubclassProc(box, message, w, l);
    if (message == WM_PAINT) {
        const CutEnds cut = cutEnds(box);
        if (cut.start || cut.end)
            paintMarks(box, cut);
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(box, markingProcedure, kSubclassId);
    }
    return result;
}

}  // namespace

CutEnds cutEnds(HWND box)
{
    const std::wstring text = textOf(box);
    if (text.empty())
        return {};
    RECT area{};
    SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    HDC dc = GetDC(box);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
    const SIZE size = extentIn(dc, text);
    SelectObject(dc, previous);
    ReleaseDC(box, dc);
    if (size.cx <= area.right - area.left)
        return {};  // a box shows a text that fits whole
    // Where the first character stands now, scrolled or right-aligned as the box has it.
    const auto position = static_cast<DWORD>(SendMessageW(box, EM_POSFROMCHAR, 0, 0));
    const int start = static_cast<short>(LOWORD(position));
    return {start < area.left, start >= area.left || start + size.cx > area.right};
}

void markCutText(HWND box)
{
    SetWindowSubclass(box, markingProcedure, kSubclassId, 0);
}

}  // namespace orvella::win32
