#include "label_control.h"

#include <string>

#include "form1_controls.h"
#include "form1_window.h"

namespace orvella::win32 {
namespace {

// Extra bytes of each label: its font.
constexpr int kFontSlot = 0;

const Form1* formOf(HWND label)
{
    return reinterpret_cast<const Form1*>(GetWindowLongPtrW(label, GWLP_USERDATA));
}

void paint(HWND label)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(label, &ps);
    RECT area;
    GetClientRect(label, &area);
    SetDCBrushColor(dc, RGB(form::kBackground.red, form::kBackground.green, form::kBackground.blue));
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));

    std::wstring caption(static_cast<std::size_t>(GetWindowTextLengthW(label)) + 1, L'\0');
    caption.resize(
        static_cast<std::size_t>(GetWindowTextW(label, caption.data(), static_cast<int>(caption.size()))));
    const auto font = reinterpret_cast<HFONT>(GetWindowLongPtrW(label, kFontSlot));
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &area,
              DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    if (previous)
        SelectObject(dc, previous);

    if (const Form1* form = formOf(label))
        form->paintLines(dc, label);
    EndPaint(label, &ps);
}

LRESULT CALLBACK labelProcedure(HWND label, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_PAINT:
        paint(label);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // painted whole in WM_PAINT
    case WM_SETFONT:
        SetWindowLongPtrW(label, kFontSlot, static_cast<LONG_PTR>(w));
        if (LOWORD(l))
            InvalidateRect(label, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return GetWindowLongPtrW(label, kFontSlot);
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProcW(label, message, w, l);
        InvalidateRect(label, nullptr, TRUE);
        return result;
    }
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    default:
        return DefWindowProcW(label, message, w, l);
    }
}

}  // namespace

void registerLabelClass(HINSTANCE instance)
{
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = labelProcedure;
    type.cbWndExtra = sizeof(LONG_PTR);
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = kLabelClass;
    RegisterClassExW(&type);
}

HWND createLabel(const Form1& form, HINSTANCE instance, const wchar_t* caption, int id)
{
    HWND label =
        CreateWindowExW(0, kLabelClass, caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                        form.handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SetWindowLongPtrW(label, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&form));
    return label;
}

}  // namespace orvella::win32
