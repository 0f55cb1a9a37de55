#include "win32/limit_mark.h"

#include <commctrl.h>

#include <algorithm>

#include "form/limit_colours.h"

namespace orvella::win32 {
namespace {

constexpr UINT_PTR kSubclassId = 0x4c4d;  // "LM"
// The mark a box shows, as a window property: MinGW's comctl32 has no GetWindowSubclass.
constexpr wchar_t kMarkProperty[] = L"OrvellaLimitMark";

int scaled(int pixels, HWND box)
{
    return std::max(1, MulDiv(pixels, static_cast<int>(GetDpiForWindow(box)), USER_DEFAULT_SCREEN_DPI));
}

// The border, on the outermost pixels of the box's window, where its frame lies.
void paintBorder(HWND box, const LimitMark& mark)
{
    RECT r;
    GetWindowRect(box, &r);
    OffsetRect(&r, -r.left, -r.top);
    RECT client;
    GetClientRect(box, &client);
    // On the frame alone: the client area paints over anything further in.
    const int frame = std::max(0L, (r.right - client.right) / 2);
    const int thick = std::min(scaled(form::kSignBorder, box), frame);
    if (thick == 0)
        return;
    HDC dc = GetWindowDC(box);
    HBRUSH brush = CreateSolidBrush(mark.border);
    const RECT edges[] = {{r.left, r.top, r.right, r.top + thick},
                          {r.left, r.bottom - thick, r.right, r.bottom},
                          {r.left, r.top, r.left + thick, r.bottom},
                          {r.right - thick, r.top, r.right, r.bottom}};
    for (const RECT& edge : edges)
        FillRect(dc, &edge, brush);
    DeleteObject(brush);
    ReleaseDC(box, dc);
}

// The triangles, row by row, so that they are whole pixels at every size: an odd width, the
// point one pixel wide, the base the whole width.
void paintTriangles(HWND box, const LimitMark& mark)
{
    RECT client;
    GetClientRect(box, &client);
    const int half = scaled(form::kSignWidth / 2, box);
    const int width = 2 * half + 1;
    const int height = scaled(form::kSignHeight, box);
    const int gap = scaled(form::kSignGap, box);
    HDC dc = GetDC(box);
    HBRUSH brush = CreateSolidBrush(mark.ink);
    int right = client.right - scaled(form::kSignInset, box);
    for (int t = 0; t < mark.triangles; ++t) {
        const int centre = right - half - 1;
        for (int row = 0; row < height; ++row) {
            const int fromPoint = mark.above ? row : height - 1 - row;
            const int reach = height > 1 ? fromPoint * half / (height - 1) : half;
            const RECT line{centre - reach, client.top + row, centre + reach + 1, client.top + row + 1};
            FillRect(dc, &line, brush);
        }
        right -= width + gap;
    }
    DeleteObject(brush);
    ReleaseDC(box, dc);
}

LRESULT CALLBACK markingProcedure(HWND box, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR)
{
    const LRESULT result = DefSubclassProc(box, message, w, l);
    const auto* mark = static_cast<const LimitMark*>(GetPropW(box, kMarkProperty));
    if (message == WM_PAINT && mark) {
        paintTriangles(box, *mark);
    } else if (message == WM_NCPAINT && mark) {
        paintBorder(box, *mark);
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(box, markingProcedure, kSubclassId);
        RemovePropW(box, kMarkProperty);
        delete mark;
    }
    return result;
}

}  // namespace

std::optional<LimitMark> limitMark(limits::State state, COLORREF ink, COLORREF border)
{
    const std::optional<form::LimitSign> sign = form::limitSign(state);
    if (!sign)
        return std::nullopt;
    return LimitMark{sign->above, sign->triangles, ink, border};
}

void markLimitState(HWND box, std::optional<LimitMark> mark)
{
    auto* shown = static_cast<LimitMark*>(GetPropW(box, kMarkProperty));
    if (!shown && !mark)
        return;
    if (!shown) {
        shown = new LimitMark(*mark);
        if (!SetPropW(box, kMarkProperty, shown) ||
            !SetWindowSubclass(box, markingProcedure, kSubclassId, 0)) {
            RemovePropW(box, kMarkProperty);
            delete shown;
            return;
        }
    } else if (mark) {
        *shown = *mark;
    } else {
        RemovePropW(box, kMarkProperty);  // the subclass stays and draws nothing
        delete shown;
    }
    RedrawWindow(box, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
}

}  // namespace orvella::win32
