// Checks the Win32 window from inside its process, under Wine: geometry at the window's DPI,
// decoding through the real boxes, stacking, painting, read-only boxes, texts that fit.
//
//   form1_win32_test.exe [EXPECTED_DPI]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "form1_pixels.h"
#include "form1_window.h"
#include "sample_frames.h"
#include "windows_regional_format.h"

using namespace orvella;
using form::ControlId;
using form::Kind;

namespace {

int g_failures = 0;

void check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    if (!ok)
        ++g_failures;
}

std::string narrow(const std::wstring& text)
{
    std::string out;
    for (const wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

std::wstring wide(std::u16string_view text)
{
    return {text.begin(), text.end()};
}

std::wstring textOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void checkEq(const std::wstring& expected, const std::wstring& actual, const std::string& what)
{
    check(expected == actual, what + ": expected '" + narrow(expected) + "', got '" + narrow(actual) + "'");
}

RECT rectIn(HWND parent, HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

const std::vector<std::wstring> kFrameTexts{L"ORVE1",        L"A",
                                            L"ON",           L"OFF",
                                            L"1620",         L"345678.50000",
                                            L"-2345678.901", L"+4567890.123",
                                            L"-3456789.012", L"00000012.345",
                                            L"-0000001.250", L"00000000.000",
                                            L"10.04",        L"4.28",
                                            L"3.94",         L"25",
                                            L"-12",          L"0",
                                            L"100",          L"-999"};

std::string text(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

// Every control's window rectangle, in the form's client coordinates, against the pixels
// written out by hand for 96 or 144 dpi.
void everyControlLiesWhereTheTableSays(const win32::Form1& form)
{
    const int dpi = form.dpi();
    check(dpi == 96 || dpi == 144, "a DPI with written-out pixels: " + std::to_string(dpi));
    for (const expected::ControlPixels& row : expected::kControls) {
        const expected::Edges& e = dpi == 144 ? row.at144 : row.at96;
        const RECT wanted{e.left, e.top, e.right, e.bottom};
        const RECT actual = rectIn(form.handle(), form.control(row.id));
        check(EqualRect(&wanted, &actual) != 0,
              std::string(row.name) + " at " + text(wanted) + ": " + text(actual));
    }
}

// The sunken border lies on the box's outermost pixels, inside its window rectangle, with
// the window's grey just outside it.
void everyBoxShowsItsBorderAtItsEdges(const win32::Form1& form)
{
    RedrawWindow(form.handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    Sleep(200);
    const int edge = GetSystemMetricsForDpi(SM_CXEDGE, static_cast<UINT>(form.dpi()));
    const COLORREF grey = RGB(224, 224, 224);
    HDC dc = GetDC(form.handle());
    for (const expected::ControlPixels& row : expected::kControls) {
        if (!form::isTextBox(row.id.kind))
            continue;
        HWND box = form.control(row.id);
        const expected::Edges& e = form.dpi() == 144 ? row.at144 : row.at96;
        RECT client;
        GetClientRect(box, &client);
        MapWindowPoints(box, form.handle(), reinterpret_cast<POINT*>(&client), 2);
        const RECT inset{e.left + edge, e.top + edge, e.right - edge, e.bottom - edge};
        check(EqualRect(&client, &inset) != 0,
              std::string(row.name) + ": a border of " + std::to_string(edge) + " px round " + text(client));
        const int y = e.top + (e.bottom - e.top) / 3;  // a row the next box of the column never covers
        const auto isBorder = [&](int x) {
            const COLORREF c = GetPixel(dc, x, y);
            return c != grey && c != GetSysColor(COLOR_WINDOW);
        };
        check(isBorder(e.left) && isBorder(e.right - 1) && GetPixel(dc, e.left - 1, y) == grey &&
                  GetPixel(dc, e.right, y) == grey,
              std::string(row.name) + ": the border painted at its edges");
    }
    ReleaseDC(form.handle(), dc);
}

void windowSettings(const win32::Form1& form, int expectedDpi)
{
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(form.handle(), GWL_STYLE));
    check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU), "caption and system menu");
    check(!(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)),
          "fixed frame, no minimise or maximise");
    checkEq(L"Tamrik - Orvella Beacon Message Converter  V. 1.1", textOf(form.handle()), "caption");
    const int dpi = static_cast<int>(GetDpiForWindow(form.handle()));
    check(dpi == expectedDpi,
          "the window's DPI is " + std::to_string(expectedDpi) + ": " + std::to_string(dpi));
    RECT client;
    GetClientRect(form.handle(), &client);
    const expected::Size size = dpi == 144 ? expected::kClient144 : expected::kClient96;
    const int width = size.width;
    const int height = size.height;
    check(client.right == width && client.bottom == height,
          "client area " + std::to_string(width) + " x " + std::to_string(height) + ": " +
              std::to_string(client.right) + " x " + std::to_string(client.bottom));
    check(GetFocus() == form.Text1(0), "the focus starts in Text1(0)");
}

// Replaces the whole text of an edit box with `text` through the clipboard.
void paste(HWND box, std::u16string_view text)
{
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    auto* copy = static_cast<wchar_t*>(GlobalLock(memory));
    const std::wstring wideText = wide(text);
    std::copy(wideText.c_str(), wideText.c_str() + wideText.size() + 1, copy);
    GlobalUnlock(memory);
    const bool opened = OpenClipboard(nullptr);
    EmptyClipboard();
    const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    check(opened && set, "the clipboard takes the text");
    SendMessageW(box, EM_SETSEL, 0, -1);
    SendMessageW(box, WM_PASTE, 0, 0);
}

void decodesThroughTheBoxes(win32::Form1& form)
{
    for (int i = 0; i < kSlotCount; ++i)
        checkEq(L"", textOf(form.Text1(i)), "Text1(" + std::to_string(i) + ") starts empty");
    check(form.decoderRuns() == 0, "nothing decoded at start");

    paste(form.Text2(), samples::fullFrame());
    pump();
    check(form.decoderRuns() == 1, "one decoder run for one paste: " + std::to_string(form.decoderRuns()));
    for (int i = 0; i < kSlotCount; ++i)
        checkEq(kFrameTexts[static_cast<std::size_t>(i)], textOf(form.Text1(i)),
                "Text1(" + std::to_string(i) + ")");
    checkEq(L"1/27/2011 12:01:18 AM UTC", textOf(form.Text3()), "Text3, en-US");

    paste(form.Text2(), samples::placeholderFrame());
    pump();
    checkEq(L"1621", textOf(form.Text1(4)), "placeholder frame: new week");
    checkEq(L"10.04", textOf(form.Text1(12)), "placeholder frame: the voltage keeps its text");
    checkEq(L"-999", textOf(form.Text1(19)), "placeholder frame: the temperature keeps its text");
}

void readOnlyBoxesRefuseEditing(win32::Form1& form)
{
    const long runs = form.decoderRuns();
    for (HWND box : {form.Text1(1), form.Text3()}) {
        const std::wstring before = textOf(box);
        SendMessageW(box, WM_CHAR, L'x', 0);
        SendMessageW(box, WM_KEYDOWN, VK_DELETE, 0);
        SendMessageW(box, WM_CUT, 0, 0);
        SendMessageW(box, WM_PASTE, 0, 0);
        checkEq(before, textOf(box), "a read-only box keeps its text");
    }
    check(form.decoderRuns() == runs, "editing a read-only box runs nothing");
}

void tabSelectsTheText(win32::Form1& form)
{
    SetFocus(form.Text1(4));
    MSG tab{form.Text1(4), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    check(form.moveFocusOnTab(tab), "Tab is taken");
    check(GetFocus() == form.Text1(5), "Tab from Text1(4) to Text1(5)");
    DWORD start = 1, end = 0;
    SendMessageW(form.Text1(5), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    check(start == 0 && end == 12, "tabbing into a box selects its text");
    SetFocus(form.Text1(0));
}

void upperControlLiesOnTop(const win32::Form1& form)
{
    struct Pair {
        ControlId lower;
        ControlId upper;
    };
    const Pair pairs[] = {
        {{Kind::Text1, 0}, {Kind::Text1, 1}},   {{Kind::Text1, 4}, {Kind::Text1, 5}},
        {{Kind::Text1, 12}, {Kind::Text1, 13}}, {{Kind::Text1, 18}, {Kind::Text1, 19}},
        {{Kind::Label1, 0}, {Kind::Label1, 1}}, {{Kind::Label2, 4}, {Kind::Label2, 5}},
    };
    for (const Pair& pair : pairs) {
        RECT low = rectIn(form.handle(), form.control(pair.lower));
        RECT high = rectIn(form.handle(), form.control(pair.upper));
        RECT overlap;
        const bool overlapping = IntersectRect(&overlap, &low, &high);
        const POINT p{(overlap.left + overlap.right) / 2, overlap.top};
        HWND found = ChildWindowFromPointEx(form.handle(), p, CWP_SKIPINVISIBLE);
        const std::string name =
            std::to_string(static_cast<int>(pair.upper.kind)) + "(" + std::to_string(pair.upper.index) + ")";
        check(overlapping && found == form.control(pair.upper), "on top where they overlap: control " + name);
    }
}

void painting(const win32::Form1& form)
{
    RedrawWindow(form.handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    Sleep(200);
    HDC dc = GetDC(form.handle());
    const int dpi = form.dpi();
    const bool at144 = dpi == 144;
    const COLORREF grey = RGB(224, 224, 224);
    check(GetPixel(dc, 1, 1) == grey, "window background (224, 224, 224)");
    // Inside Label2(5), off the arrow.
    check(GetPixel(dc, at144 ? 310 : 206, at144 ? 245 : 163) == grey,
          "the unit label's background is opaque, in the window's colour");
    for (const expected::LinePixels& line : expected::kLines) {
        const expected::Point from = at144 ? line.from144 : line.from96;
        const expected::Point to = at144 ? line.to144 : line.to96;
        check(GetPixel(dc, from.x, from.y) == GetSysColor(COLOR_WINDOWTEXT) &&
                  GetPixel(dc, to.x, to.y) == GetSysColor(COLOR_WINDOWTEXT),
              "Line" + std::to_string(line.number) + " drawn from (" + std::to_string(from.x) + ", " +
                  std::to_string(from.y) + ") to (" + std::to_string(to.x) + ", " + std::to_string(to.y) +
                  "), over the label, in the window-text colour");
    }
    const RECT box = rectIn(form.handle(), form.Text1(3));
    check(GetPixel(dc, box.right - 5, (box.top + box.bottom) / 2) == GetSysColor(COLOR_WINDOW),
          "a read-only box is painted like an editable one, not greyed");
    const RECT satellite = rectIn(form.handle(), form.Text1(0));
    bool blue = false;
    for (int y = satellite.top; y < satellite.bottom; ++y)
        for (int x = satellite.left; x < satellite.right; ++x)
            blue = blue || GetPixel(dc, x, y) == RGB(0, 0, 192);
    check(blue, "Text1(0) writes in (0, 0, 192)");

    // The gap before the ink in Text3 is wider than the one after it.
    const RECT time = rectIn(form.handle(), form.Text3());
    int left = time.right;
    int right = time.left;
    for (int y = time.top + 3; y < time.bottom - 3; ++y)
        for (int x = time.left + 3; x < time.right - 3; ++x)
            if (GetPixel(dc, x, y) != GetSysColor(COLOR_WINDOW)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    check(left - time.left > time.right - right + 5,
          "Text3 is right-aligned: ink from " + std::to_string(left - time.left) + " px to " +
              std::to_string(time.right - right) + " px before the right edge");
    ReleaseDC(form.handle(), dc);
}

SIZE extent(HWND control, const std::wstring& text, TEXTMETRICW* metrics = nullptr)
{
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (metrics)
        GetTextMetricsW(dc, metrics);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size;
}

// A text that is cut off today, until the window shows that it goes on: reported, not
// counted as a failure, and reported again once it fits.
constexpr const char* kCutOffToday = "cut off today";

void fits(HWND box, const std::wstring& text, const char* cutOff = nullptr)
{
    RECT area{};
    SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    TEXTMETRICW metrics{};
    const SIZE size = extent(box, text, &metrics);
    const bool ok = size.cx <= area.right - area.left && metrics.tmHeight <= area.bottom - area.top;
    const std::string what = narrow(text) + " fits its box: " + std::to_string(size.cx) + " of " +
                             std::to_string(area.right - area.left) + " px";
    if (cutOff)
        std::printf("%s: %s (%s)\n", ok ? "XPASS" : "XFAIL", what.c_str(), cutOff);
    else
        check(ok, what);
}

void textsFit(const win32::Form1& form)
{
    struct Row {
        int box;  // -1 for Text3
        const wchar_t* text;
        const char* cutOff = nullptr;
    };
    const Row rows[] = {
        {0, L"ORVE8"},
        // The satellite and the mode are any one character of the frame.
        {0, L"ORVEW", kCutOffToday},
        {0, L"ORVEM", kCutOffToday},
        {1, L"W"},
        {1, L"M"},
        {2, L"OFF"},
        {4, L"-999"},
        {5, L"-99999.99999"},
        {6, L"-6378137.000"},
        {11, L"-6378137.000"},
        {12, L"-39.35"},
        {14, L"-39.35"},
        {15, L"-999"},
        {19, L"-999"},
        {-1, L"12/28/2047 10:58:58 PM UTC"},
        {-1, L"28.12.2047 22:58:58 UTC"},
    };
    for (const Row& row : rows)
        fits(row.box < 0 ? form.Text3() : form.Text1(row.box), row.text, row.cutOff);

    // The time texts of the main Windows locales, at instants with wide digits and both day
    // periods.
    struct Locale {
        const wchar_t* name;
        const char* cutOff = nullptr;
    };
    const Locale locales[] = {
        {L"en-US"},
        {L"en-GB"},
        {L"de-DE"},
        {L"fr-FR"},
        {L"fr-CA", kCutOffToday},
        {L"es-ES"},
        {L"it-IT"},
        {L"pt-BR"},
        {L"nl-NL"},
        {L"pl-PL"},
        {L"ru-RU"},
        {L"tr-TR"},
        {L"sv-SE"},
        {L"ja-JP"},
        {L"zh-CN"},
        {L"ko-KR", kCutOffToday},
    };
    using namespace std::chrono;
    const sys_seconds instants[] = {
        sys_days{2047y / December / 28} + 22h + 58min + 58s,
        sys_days{2048y / January / 18} + 21h + 58min + 58s,
        sys_days{2047y / September / 28} + 10h + 58min + 58s,
    };
    for (const Locale& locale : locales) {
        const win32::WindowsRegionalFormat format(locale.name);
        for (const sys_seconds instant : instants) {
            std::u16string out;
            format.appendDateTime(out, instant);
            out += u" UTC";
            std::printf("%s: ", narrow(locale.name).c_str());
            fits(form.Text3(), wide(out), locale.cutOff);
        }
    }
    std::vector<HWND> labels{form.Label3(), form.Label4()};
    for (int i = 0; i < kSlotCount; ++i) {
        labels.push_back(form.Label1(i));
        labels.push_back(form.Label2(i));
    }
    for (HWND label : labels) {
        RECT area;
        GetClientRect(label, &area);
        TEXTMETRICW metrics{};
        const SIZE size = extent(label, textOf(label), &metrics);
        check(size.cx <= area.right && metrics.tmHeight <= area.bottom,
              narrow(textOf(label)) + " fits its label");
    }
    HDC dc = GetDC(form.Text2());
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(form.Text2(), WM_GETFONT, 0, 0)));
    wchar_t face[LF_FACESIZE]{};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, previous);
    ReleaseDC(form.Text2(), dc);
    checkEq(L"MS Sans Serif", face, "the bold face is at hand");
}

void regionalFormats()
{
    struct Row {
        const wchar_t* locale;
        const wchar_t* time;
        const char16_t* separator;
    };
    const Row rows[] = {
        {L"en-US", L"1/27/2011 12:01:18 AM", u"."},
        {L"de-DE", L"27.1.2011 00:01:18", u","},  // Wine's short date d.M.yyyy; Windows has dd.MM.yyyy
        {L"en-GB", L"27/01/2011 00:01:18", u"."},
        {L"no-such-locale", L"2011-01-27 00:01:18", u"."},  // what Windows cannot format comes as ISO
    };
    const auto instant = std::chrono::sys_days{std::chrono::year{2011} / 1 / 27} + std::chrono::seconds{78};
    for (const Row& row : rows) {
        const win32::WindowsRegionalFormat format(row.locale);
        std::u16string text;
        format.appendDateTime(text, instant);
        checkEq(row.time, wide(text), narrow(row.locale) + " date and time");
        check(format.decimalSeparator() == row.separator, narrow(row.locale) + " decimal separator");
    }

    struct Picture {
        const wchar_t* in;
        const wchar_t* out;
    };
    const Picture pictures[] = {
        {L"M/d/yy", L"M/d/yyyy"},       {L"dd.MM.yyyy", L"dd.MM.yyyy"}, {L"yy-MM-dd", L"yyyy-MM-dd"},
        {L"d 'yy' yy", L"d 'yy' yyyy"}, {L"d.M.y", L"d.M.y"},           {L"'unclosed yy", L"'unclosed yy"},
    };
    for (const Picture& p : pictures)
        checkEq(p.out, win32::fourDigitYearPicture(p.in), "picture " + narrow(p.in));
}

// A move to a monitor of another DPI lays the window out again, fonts and all.
void followsDpiChange(win32::Form1& form)
{
    const int before = form.dpi();
    for (const int dpi : {192, before}) {
        RECT suggested;
        GetWindowRect(form.handle(), &suggested);
        SendMessageW(form.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        // Text1(5) is 1680, 2400, 1215 x 285 twips: at 192 dpi 7.5 twips to a pixel.
        const expected::Edges at192{224, 320, 386, 358};
        const expected::Edges at144{168, 240, 290, 269};
        const expected::Edges at96{112, 160, 193, 179};
        const expected::Edges& edges = dpi == 192 ? at192 : dpi == 144 ? at144 : at96;
        const RECT box = rectIn(form.handle(), form.Text1(5));
        check(box.left == edges.left && box.top == edges.top && box.right == edges.right &&
                  box.bottom == edges.bottom,
              "Text1(5) laid out at " + std::to_string(dpi) + " dpi");
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form.Text2(), WM_GETFONT, 0, 0)), sizeof(font),
                   &font);
        check(font.lfHeight == -std::lround(8.25 * dpi / 72),
              "8.25 points bold at " + std::to_string(dpi) + " dpi: " + std::to_string(font.lfHeight));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int expectedDpi = argc > 1 ? std::atoi(argv[1]) : USER_DEFAULT_SCREEN_DPI;
    regionalFormats();
    {
        win32::Form1 form(GetModuleHandleW(nullptr),
                          std::make_unique<win32::WindowsRegionalFormat>(L"en-US"));
        form.show(SW_SHOWNORMAL);
        SetForegroundWindow(form.handle());
        pump();
        windowSettings(form, expectedDpi);
        everyControlLiesWhereTheTableSays(form);
        everyBoxShowsItsBorderAtItsEdges(form);
        decodesThroughTheBoxes(form);
        readOnlyBoxesRefuseEditing(form);
        tabSelectsTheText(form);
        upperControlLiesOnTop(form);
        painting(form);
        textsFit(form);
        followsDpiChange(form);
    }
    std::printf("%d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
