/*
 * Creates system STATIC labels and swaps in a window procedure that lets the form draw its lines
 * over each label after the system has painted it; the form's address travels in the label's
 * GWLP_USERDATA, so the form must outlive that painting.
 */
#include "win32/label_control.h"

#include "win32/form1_window.h"

namespace orvella::win32 {
namespace {

WNDPROC g_staticProcedure = nullptr;  // the system's, which every label calls first

LRESULT CALLBACK labelProcedure(HWND label, UINT message, WPARAM w, LPARAM l)
{
    const LRESULT result = CallWindowProcW(g_staticProcedure, label, message, w, l);
    if (message == WM_PAINT) {
        if (const auto* form = reinterpret_cast<const Form1*>(GetWindowLongPtrW(label, GWLP_USERDATA))) {
            // GetDC, not BeginPaint: the system's procedure has already validated the update
            // region, which would leave BeginPaint nothing to draw in.
            HDC dc = GetDC(label);
            form->paintLines(dc, label);
            ReleaseDC(label, dc);
        }
    }
    return result;
}

}  // namespace

HWND createLabel(const Form1& form, HINSTANCE instance, const wchar_t* caption, int id)
{
    HWND label = CreateWindowExW(
        0, L"STATIC", caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0,
        0, 0, 0, form.handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SetWindowLongPtrW(label, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&form));
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(labelProcedure)));
    // Kept from the first label only, since labels share the STATIC class.
    if (!g_staticProcedure)
        g_staticProcedure = previous;
    return label;
}

}  // namespace orvella::win32
