#include "win32/cut_marker.h"

#include <commctrl.h>

#include <algorithm>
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

// Three dots on the text's baseline, drawn rather than written: at this size the faces at
// hand run the dots of U+2026 together into a bar.
void paintMarks(HWND box, CutEnds cut)
{
    RECT area{};
    SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    HDC dc = GetDC(box);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
    // The parent sets the box's colours into the DC, as for the box's own painting.
    SendMessageW(GetParent(box), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(box));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int dot =
        std::max(1, MulDiv(metrics.tmWeight >= FW_BOLD ? 2 : 1, GetDeviceCaps(dc, LOGPIXELSY), 96));
    const int width = 7 * dot;  // a gap, then dot, gap, dot, gap, dot, gap
    const int baseline = area.top + (area.bottom - area.top - metrics.tmHeight) / 2 + metrics.tmAscent;
    HBRUSH ink = CreateSolidBrush(GetTextColor(dc));
    HBRUSH paper = CreateSolidBrush(GetBkColor(dc));
    for (const bool atStart : {true, false}) {
        if (atStart ? !cut.start : !cut.end)
            continue;
        RECT cell = area;
        if (atStart)
            cell.right = cell.left + width;
        else
            cell.left = cell.right - width;
        FillRect(dc, &cell, paper);
        for (int i = 0; i < 3; ++i) {
            const int left = cell.left + dot + 2 * i * dot;
            const RECT square{left, baseline - dot, left + dot, baseline};
            FillRect(dc, &square, ink);
        }
    }
    DeleteObject(ink);
    DeleteObject(paper);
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
