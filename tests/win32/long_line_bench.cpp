// What a paste of one long line into Text2 costs under Wine, and a keystroke after it.
//
//   form1_long_line_bench.exe CHARACTERS [window|edit|edit-break-anywhere|edit-no-wrap]
//
// window: the window as it is, with its own input box. edit: the system's EDIT box that Text2
// was before, multi-line with word wrap, of Text2's size and font. edit-break-anywhere: that
// box with a word-break procedure that breaks anywhere. edit-no-wrap: that box scrolling
// sideways instead of wrapping. Prints seconds; run it under a bound of its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <windows.h>

#include "win32/form1_window.h"
#include "win32/windows_regional_format.h"

namespace {

double seconds()
{
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int CALLBACK breakAnywhere(LPWSTR, int current, int length, int code)
{
    switch (code) {
    case WB_LEFT:
        return current > 0 ? current - 1 : 0;
    case WB_RIGHT:
        return current < length ? current + 1 : length;
    default:
        return FALSE;  // WB_ISDELIMITER: no character is a blank
    }
}

void putOnClipboard(const std::wstring& text)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    OpenClipboard(nullptr);
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

// One character typed at `position`, painted.
double keystroke(HWND box, int position)
{
    SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(position), position);
    pump();
    const double start = seconds();
    SendMessageW(box, WM_CHAR, L'x', 1);
    UpdateWindow(box);
    pump();
    return seconds() - start;
}

}  // namespace

int main(int argc, char** argv)
{
    const long length = argc > 1 ? std::atol(argv[1]) : 10000;
    const std::string variant = argc > 2 ? argv[2] : "window";
    orvella::win32::Form1 form(GetModuleHandleW(nullptr),
                               std::make_unique<orvella::win32::WindowsRegionalFormat>(L"en-US"));
    form.show(SW_SHOWNORMAL);
    pump();
    HWND box = form.Text2();
    if (variant != "window") {
        RECT r;
        GetWindowRect(box, &r);
        MapWindowPoints(HWND_DESKTOP, form.handle(), reinterpret_cast<POINT*>(&r), 2);
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
        if (variant == "edit-no-wrap")
            style |= ES_AUTOHSCROLL;
        ShowWindow(box, SW_HIDE);
        box = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, form.handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(box, WM_SETFONT, static_cast<WPARAM>(SendMessageW(form.Text2(), WM_GETFONT, 0, 0)),
                     TRUE);
        SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
        if (variant == "edit-break-anywhere")
            SendMessageW(box, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(breakAnywhere));
    }
    // Beacon lines one after the other without a break: digits, signs and full stops, no blank.
    const std::wstring frame = L"F1A101620345678.50000-2345678.901+4567890.123-3456789.01200000012.345"
                               L"-0000001.25000000000.0002552551000025-01200000100-999";
    std::wstring text;
    while (static_cast<long>(text.size()) < length)
        text += frame;
    text.resize(static_cast<std::size_t>(length));
    putOnClipboard(text);
    SetFocus(box);
    const double start = seconds();
    SendMessageW(box, WM_PASTE, 0, 0);
    UpdateWindow(box);
    pump();
    const double paste = seconds() - start;
    const int end = GetWindowTextLengthW(box);
    const double atEnd = keystroke(box, end);
    const double inMiddle = keystroke(box, end / 2);
    std::printf(
        "%s %ld characters: paste %.3f s, keystroke at the end %.1f ms, in the middle %.1f ms, %ld lines\n",
        variant.c_str(), length, paste, atEnd * 1000, inMiddle * 1000,
        static_cast<long>(SendMessageW(box, EM_GETLINECOUNT, 0, 0)));
    return 0;
}
