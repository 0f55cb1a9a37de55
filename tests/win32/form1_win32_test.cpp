// Checks the Win32 window from inside its process, under Wine: geometry at the window's DPI,
// decoding through the real boxes, stacking, painting, read-only boxes, texts that fit.
//
//   form1_win32_test.exe [EXPECTED_DPI]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <objbase.h>
#include <oleacc.h>
#include <windows.h>

#include "form/window_arguments.h"
#include "tests/support/form1_pixels.h"
#include "tests/support/limit_cases.h"
#include "tests/support/sample_frames.h"
#include "win32/cut_marker.h"
#include "win32/form1_window.h"
#include "win32/windows_regional_format.h"

using namespace orvella;
using form::ControlId;
using form::Kind;

namespace {

// Counts the failed checks of the whole run. check() is the one place that raises it, and main()
// prints it at the end and makes it the exit code, 0 or 1. A failed check does not stop anything:
// the next test goes on with the same window, in whatever state the one before left it.
int g_failures = 0;

// Prints one line per check, "ok: ..." or "FAIL: ...". It returns nothing, so a test that cannot
// go on after a failure has to test the condition again and leave by itself, as showsLimits() does
// when the limits did not load.
void check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    if (!ok)
        ++g_failures;
}

// For messages on the console: every character from 128 up becomes '?', so "25 °C" is printed as
// "25 ?C". Two different texts can therefore look alike in a message; comparisons have to be made
// on the wide strings.
std::string narrow(const std::wstring& text)
{
    std::string out;
    for (const wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Copies unit by unit, which keeps the text whole because wchar_t is 16 bits wide on Windows, as
// char16_t is. A character beyond 16 bits stays the surrogate pair that it was.
std::wstring wide(std::u16string_view text)
{
    return {text.begin(), text.end()};
}

std::wstring textOf(HWND window)
{
    // The length comes without the terminating null, so the buffer gets one character more.
    // GetWindowTextW returns how many characters it copied, again without the null, and the text
    // is cut to that: an empty box gives a buffer of one, a count of 0 and an empty string.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Handles what is in the message queue and returns when it is empty, instead of waiting as a
// window's own loop does. SendMessageW is handled before it returns, but posted messages, timers
// and the out-of-context WinEvents of eachPasteLeavesACue() arrive only through a loop like this
// one.
void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // PeekMessageW hands out WM_QUIT like any other message. It is dropped here, so that the
        // rest of the queue is still handled and the tests go on.
        if (message.message == WM_QUIT)
            continue;
        // For a key message this posts the WM_CHAR that belongs to it. The character then lands in
        // the same queue and is taken by a later turn of this loop, after the key itself.
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The expected text comes first, the actual one second. They are compared as wide strings;
// narrowing happens only for the message, so a FAIL line may show two texts that look the same but
// differ in a character printed as '?'.
void checkEq(const std::wstring& expected, const std::wstring& actual, const std::string& what)
{
    check(expected == actual, what + ": expected '" + narrow(expected) + "', got '" + narrow(actual) + "'");
}

// The whole window rectangle of the child, border included, in the parent's client coordinates.
// That is the system in which GetPixel reads from the parent's device context, so the result can
// be used for pixels directly.
RECT rectIn(HWND parent, HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    // A RECT is laid out as two POINTs, top left and bottom right, hence the cast and the count of
    // 2. HWND_DESKTOP says that the points come in as screen coordinates, which is what
    // GetWindowRect gives.
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// What the Text1 boxes show after samples::fullFrame(), entry i for Text1(i).
// decodesThroughTheBoxes() reads kSlotCount entries by index without a bounds check, so a new box
// needs its entry here, in the place of its index.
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

// The right and bottom that are printed lie one pixel past the rectangle, as in every RECT, so
// (112, 160)-(193, 179) is 81 pixels wide and 19 high.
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
    // At another DPI this check fails, and the loop below then still compares against the column
    // for 96 dpi, so a list of failed controls after this line has its cause here.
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
    // GetPixel reads what has been drawn, so the whole window with its children is made invalid
    // and painted at once (RDW_UPDATENOW). The emptied queue and the pause after it give the
    // drawing time to arrive before the first pixel is read. The other tests that read pixels of
    // the whole window do the same.
    RedrawWindow(form.handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    Sleep(200);
    // The width of a sunken edge at the window's own DPI. GetSystemMetrics without a DPI would
    // answer for the system's DPI, which need not be the one this window is laid out for.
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
        // The client area must be the window rectangle less the edge on each side. With an edge of
        // 2, a box at (112, 160)-(193, 179) has to have its client area at (114, 162)-(191, 177);
        // a border drawn inside the client area, or one outside the window rectangle, would not
        // give this.
        const RECT inset{e.left + edge, e.top + edge, e.right - edge, e.bottom - edge};
        check(EqualRect(&client, &inset) != 0,
              std::string(row.name) + ": a border of " + std::to_string(edge) + " px round " + text(client));
        const int y = e.top + (e.bottom - e.top) / 3;  // a row the next box of the column never covers
        // The shades of a sunken edge depend on the system's colours, so no colour is named: a
        // pixel counts as border when it is neither the form's grey nor the paper of a box.
        const auto isBorder = [&](int x) {
            const COLORREF c = GetPixel(dc, x, y);
            return c != grey && c != GetSysColor(COLOR_WINDOW);
        };
        // The right edge of a rectangle is exclusive, so the last column of the box is e.right - 1
        // and the first one outside it is e.right; on the left the same pair is e.left and e.left
        // - 1. The two outside must be plain grey, which shows that the border does not spill
        // over.
        check(isBorder(e.left) && isBorder(e.right - 1) && GetPixel(dc, e.left - 1, y) == grey &&
                  GetPixel(dc, e.right, y) == grey,
              std::string(row.name) + ": the border painted at its edges");
    }
    ReleaseDC(form.handle(), dc);
}

void windowSettings(const win32::Form1& form, int expectedDpi)
{
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(form.handle(), GWL_STYLE));
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Testing for a result other than
    // zero would accept a window with a border and no caption, so the masked value is compared
    // with the whole constant.
    check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU), "caption and system menu");
    check(!(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)),
          "fixed frame, no minimise or maximise");
    checkEq(L"Tamrik - Orvella Beacon Message Converter  V. 1.1", textOf(form.handle()), "caption");
    // Asked of the system and not of the form, so that the form's own idea of its DPI does not
    // vouch for itself. The expected value is the program's argument.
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
    // This holds only as long as no test has moved the focus, so windowSettings() has to be the
    // first test that runs on the window.
    check(GetFocus() == form.Text1(0), "the focus starts in Text1(0)");
}

// Replaces the whole text of an edit box with `text` through the clipboard.
void paste(HWND box, std::u16string_view text)
{
    // The size is in bytes and includes the terminating null, which CF_UNICODETEXT needs because
    // the clipboard keeps no length for the text. An empty text is therefore still a valid block
    // of one character.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    // The clipboard takes memory only as a movable global block, which has to be locked to be
    // written and unlocked before it is handed over.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    auto* copy = static_cast<wchar_t*>(GlobalLock(memory));
    const std::wstring wideText = wide(text);
    std::copy(wideText.c_str(), wideText.c_str() + wideText.size() + 1, copy);
    GlobalUnlock(memory);
    const bool opened = OpenClipboard(nullptr);
    EmptyClipboard();
    // When this succeeds the block belongs to the system, so it is not freed here. EmptyClipboard
    // has to come first: it clears the old formats and makes the one who opened the clipboard its
    // owner.
    const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    check(opened && set, "the clipboard takes the text");
    // From 0 to -1 selects the whole text, so that the paste replaces it in one change and does
    // not add to it. Neither message moves the focus, which limitSignsAndTips() relies on: it
    // pastes into Text2 while the focus, and the tip, stay at another box.
    SendMessageW(box, EM_SETSEL, 0, -1);
    SendMessageW(box, WM_PASTE, 0, 0);
}

// Needs a form into which nothing has been pasted, because it starts from empty boxes and a
// decoder count of 0. It leaves the placeholder frame in Text2, and boxesAreNamed() later expects
// the cue of exactly that paste.
void decodesThroughTheBoxes(win32::Form1& form)
{
    for (int i = 0; i < kSlotCount; ++i)
        checkEq(L"", textOf(form.Text1(i)), "Text1(" + std::to_string(i) + ") starts empty");
    check(form.decoderRuns() == 0, "nothing decoded at start");

    paste(form.Text2(), samples::fullFrame());
    pump();
    // Replacing the text is a deletion and an insertion, but it must reach the decoder as a single
    // change. A second run would decode a half-changed text in between.
    check(form.decoderRuns() == 1, "one decoder run for one paste: " + std::to_string(form.decoderRuns()));
    for (int i = 0; i < kSlotCount; ++i)
        checkEq(kFrameTexts[static_cast<std::size_t>(i)], textOf(form.Text1(i)),
                "Text1(" + std::to_string(i) + ")");
    // GPS week 1620 begins on 23 January 2011. The 345678.5 seconds of the week are four days
    // (345600 s) and 78.5 s, which gives 27 January, 00:01:18; the half second is not shown.
    checkEq(L"1/27/2011 12:01:18 AM UTC", textOf(form.Text3()), "Text3, en-US");

    // Pasted over the full frame on purpose: the week must change from 1620 to 1621, while boxes
    // 12 and 19 must still show what the first frame put there. Without the first paste, kept and
    // empty could not be told apart.
    paste(form.Text2(), samples::placeholderFrame());
    pump();
    checkEq(L"1621", textOf(form.Text1(4)), "placeholder frame: new week");
    checkEq(L"10.04", textOf(form.Text1(12)), "placeholder frame: the voltage keeps its text");
    checkEq(L"-999", textOf(form.Text1(19)), "placeholder frame: the temperature keeps its text");
}

void readOnlyBoxesRefuseEditing(win32::Form1& form)
{
    const long runs = form.decoderRuns();
    // One box of the Text1 array and Text3. Each is tried with a typed character, the Delete key,
    // a cut and a paste; the clipboard still holds the frame from the test before, so a box that
    // took the paste would change its text.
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
    // The message is built by hand and given straight to moveFocusOnTab(), the way a message loop
    // offers each message before it dispatches it. It never passes through the queue, so the
    // return value tells whether the form took it.
    MSG tab{form.Text1(4), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    check(form.moveFocusOnTab(tab), "Tab is taken");
    check(GetFocus() == form.Text1(5), "Tab from Text1(4) to Text1(5)");
    // The values to begin with are ones that the check below refuses, so a box that did not answer
    // EM_GETSEL would fail. The wanted end, 12, is the length of a text such as 345678.50000.
    DWORD start = 1, end = 0;
    SendMessageW(form.Text1(5), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    check(start == 0 && end == 12, "tabbing into a box selects its text");
    SetFocus(form.Text1(0));
}

// Neighbouring boxes and labels overlap a little, and the one with the higher index must lie above
// the other. Which one is on top is asked of the system at a point that both cover, not read from
// the order in which they were created.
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
        // The first row of the overlap, in the middle of its width. The top of a rectangle belongs
        // to it, so this point lies in both controls even when they share a single row of pixels.
        // If they do not overlap, the check below fails on that alone.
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
        // Both ends of each line are sampled. A line that stops short, starts elsewhere or is
        // hidden under a label that it crosses misses the window-text colour at one of them.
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
    // One pixel of exactly this colour is enough. Smoothed edges of the letters have mixed shades
    // and do not count, so some part of a stroke has to be in the full colour.
    bool blue = false;
    for (int y = satellite.top; y < satellite.bottom; ++y)
        for (int x = satellite.left; x < satellite.right; ++x)
            blue = blue || GetPixel(dc, x, y) == RGB(0, 0, 192);
    check(blue, "Text1(0) writes in (0, 0, 192)");

    // The gap before the ink in Text3 is wider than the one after it.
    const RECT time = rectIn(form.handle(), form.Text3());
    // The two start at the opposite ends, so that the first pixel of ink sets both. Without any
    // ink they stay there, and the check compares the box's width with the same width plus 5 and
    // fails, so an empty Text3 does not pass as right-aligned. The 3 pixels left out on each side
    // keep the border from counting as ink.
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

// A dark scheme: the fixed light grey stays while high contrast is off; while it is on, the
// system's colours are used throughout, the arrow and the satellite's text included.
void followsHighContrast(win32::Form1& form)
{
    // The order here is the order of `saved` and `dark` too: button face, button text, window,
    // window text. In the dark scheme the lines are to be yellow with high contrast off and white
    // with it on, which tells window text from button text.
    const int elements[] = {COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_WINDOW, COLOR_WINDOWTEXT};
    COLORREF saved[4];
    for (int i = 0; i < 4; ++i)
        saved[i] = GetSysColor(elements[i]);
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), yellow = RGB(255, 255, 0);
    const COLORREF dark[] = {black, white, black, yellow};
    // SetSysColors changes the colours of the whole session, not of this process alone. The saved
    // ones have to be put back before the test ends, or every later test that compares pixels
    // would see the dark scheme.
    SetSysColors(4, elements, dark);
    pump();
    const int dpi = form.dpi();
    // Paints the window afresh and compares four things with what is wanted: the form's
    // background, a label's background, the arrow's shaft and some pixel of the satellite's text.
    // It takes its own device context on each call and gives it back.
    const auto look = [&](const char* when, COLORREF background, COLORREF lines, COLORREF satellite) {
        RedrawWindow(form.handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        pump();
        Sleep(200);
        HDC dc = GetDC(form.handle());
        // Takes places in the form's own units and turns them into pixels, so one pair of numbers
        // serves every DPI. 3100, 2450 below is the spot in Label2(5) that painting() reads: at 15
        // units to a pixel, 96 dpi, about 207, 163.
        const auto at = [&](int x, int y) {
            return GetPixel(dc, form::pixelsAt(x, dpi), form::pixelsAt(y, dpi));
        };
        check(GetPixel(dc, 1, 1) == background, std::string(when) + ": the window's background");
        check(at(3100, 2450) == background, std::string(when) + ": a label's background");
        const form::LineSpec& shaft = form::kLines[0];
        check(at(shaft.from.x, shaft.from.y) == lines, std::string(when) + ": the arrow's colour");
        const RECT box = rectIn(form.handle(), form.Text1(0));
        bool found = false;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                found = found || GetPixel(dc, x, y) == satellite;
        check(found, std::string(when) + ": the satellite's text colour");
        ReleaseDC(form.handle(), dc);
    };
    look("dark scheme, high contrast off", RGB(224, 224, 224), yellow, RGB(0, 0, 192));
    // The form is told directly that high contrast is on; the scheme alone, set above, must not
    // switch it. That is why the first look, with the same dark colours, still expects the light
    // grey and the blue.
    form.followSystemColours(true);
    look("dark scheme, high contrast on", black, white, yellow);
    SetSysColors(4, elements, saved);
    form.followSystemColours(false);
    // saved[3] is the system's own window-text colour, which the arrow follows whether high
    // contrast is on or off. The look shows that nothing of the dark scheme stays behind in the
    // form, such as a brush made for it.
    look("high contrast off again", RGB(224, 224, 224), saved[3], RGB(0, 0, 192));
}

// The size of a text on one line in the font that the control uses, with the font's metrics if the
// caller wants them. No wrapping and no margins are taken into account; the callers compare with
// the area that the control leaves for its text.
SIZE extent(HWND control, const std::wstring& text, TEXTMETRICW* metrics = nullptr)
{
    HDC dc = GetDC(control);
    // A device context from GetDC starts with a default font, so the control's font has to be
    // selected before measuring. The earlier one is put back before the context is released, since
    // the control still owns its font.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (metrics)
        GetTextMetricsW(dc, metrics);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size;
}

// A text too wide for its box in the faces at hand: it may be cut off, but then the box
// must show that it goes on.
constexpr const char* kMarkedWhenCut = "marked when cut";

// Checks that a text fits its box in width and height. The last argument serves as a switch:
// without it a text that is too wide fails; with it the text may be too wide, but then the box
// must mark the cut. A text that fits passes in both cases.
void fits(HWND box, const std::wstring& text, const char* markedWhenCut = nullptr)
{
    RECT area{};
    // The area in which an edit box lays out its text, inside the margins. The client area is
    // wider, so measuring against it would pass a text whose last letter is cut off.
    SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    TEXTMETRICW metrics{};
    const SIZE size = extent(box, text, &metrics);
    const bool ok = size.cx <= area.right - area.left && metrics.tmHeight <= area.bottom - area.top;
    const std::string what = narrow(text) + " fits its box: " + std::to_string(size.cx) + " of " +
                             std::to_string(area.right - area.left) + " px";
    if (!markedWhenCut || ok) {
        check(ok, what);
        return;
    }
    // cutEnds() judges what the box holds, so the text is put in for a moment and the old one put
    // back. The form keeps the frame that it showed, and the rows can come in any order.
    const std::wstring before = textOf(box);
    SetWindowTextW(box, text.c_str());
    const win32::CutEnds cut = win32::cutEnds(box);
    SetWindowTextW(box, before.c_str());
    check(cut.start || cut.end, narrow(text) + " is cut (" + std::to_string(size.cx) + " of " +
                                    std::to_string(area.right - area.left) + " px) and marked so");
}

void textsFit(const win32::Form1& form)
{
    struct Row {
        int box;  // -1 for Text3
        const wchar_t* text;
        const char* markedWhenCut = nullptr;
    };
    // Long and wide texts for the boxes, the index first and -1 for Text3. Rows without the third
    // value have to fit whole; those with it may be cut, provided that the cut shows.
    const Row rows[] = {
        {0, L"ORVE8"},
        // The satellite and the mode are any one character of the frame.
        {0, L"ORVEW", kMarkedWhenCut},
        {0, L"ORVEM", kMarkedWhenCut},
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
        fits(row.box < 0 ? form.Text3() : form.Text1(row.box), row.text, row.markedWhenCut);

    // The time texts of the main Windows locales, at instants with wide digits and both day
    // periods.
    struct Locale {
        const wchar_t* name;
        const char* markedWhenCut = nullptr;
    };
    const Locale locales[] = {
        {L"en-US"},
        {L"en-GB"},
        {L"de-DE"},
        {L"fr-FR"},
        {L"fr-CA", kMarkedWhenCut},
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
        {L"ko-KR", kMarkedWhenCut},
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
            // The box shows the regional date and time with this ending, as in "1/27/2011 12:01:18
            // AM UTC", so the ending has to be part of what is measured.
            out += u" UTC";
            // Without a line break on purpose: the line that check() prints next follows it, and
            // the output reads "en-US: ok: ...".
            std::printf("%s: ", narrow(locale.name).c_str());
            fits(form.Text3(), wide(out), locale.markedWhenCut);
        }
    }
    std::vector<HWND> labels{form.Label3(), form.Label4()};
    for (int i = 0; i < kSlotCount; ++i) {
        labels.push_back(form.Label1(i));
        labels.push_back(form.Label2(i));
    }
    for (HWND label : labels) {
        // A label is not an edit box and has no formatting rectangle, so its client area is the
        // limit. That area starts at 0, 0, so its right and bottom are the width and height to
        // compare with.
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
    // Gives the face of the font that the system really selected, which may be another than the
    // one asked for when that is not installed. The widths measured above mean something only if
    // this is the wanted face.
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
    // 78 seconds after midnight, the same 00:01:18 of 27 January 2011 that the sample frame holds.
    // In the 12-hour row midnight has to come out as 12, not 0.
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
    // What fourDigitYearPicture() has to do with a date picture: a pair of y outside quotes
    // becomes four, a pair inside quotes is text and stays, and so do four y and a single one. An
    // opening quote without its end covers the rest, so the yy after it is left alone.
    const Picture pictures[] = {
        {L"M/d/yy", L"M/d/yyyy"},       {L"dd.MM.yyyy", L"dd.MM.yyyy"}, {L"yy-MM-dd", L"yyyy-MM-dd"},
        {L"d 'yy' yy", L"d 'yy' yyyy"}, {L"d.M.y", L"d.M.y"},           {L"'unclosed yy", L"'unclosed yy"},
    };
    for (const Picture& p : pictures)
        checkEq(p.out, win32::fourDigitYearPicture(p.in), "picture " + narrow(p.in));
}

// A text that does not fit its box shows an ellipsis at the edge where it goes on.
void cutTextIsMarked(const win32::Form1& form)
{
    // Each row puts its text into the box and leaves it there. The mark is judged from cutEnds(),
    // whichever end it is at, since Text1 and Text3 need not be cut at the same side.
    struct Row {
        int box;  // -1 for Text3
        const wchar_t* text;
        bool cut;
    };
    const Row rows[] = {
        {0, L"ORVE1", false},
        {0, L"ORVEW", true},  // the widest satellite letter
        {0, L"WWWWW", true},
        {6, L"-6378137.000", false},
        {9, L"-9999999.999", false},
        {-1, L"12/28/2047 10:58:58 PM UTC", false},
        {-1, L"2048-01-18 21 h 58 min 58 s UTC", true},  // fr-CA
    };
    for (const Row& row : rows) {
        HWND box = row.box < 0 ? form.Text3() : form.Text1(row.box);
        SetWindowTextW(box, row.text);
        const win32::CutEnds cut = win32::cutEnds(box);
        check((cut.start || cut.end) == row.cut,
              narrow(row.text) + (row.cut ? " is marked as cut" : " is whole and unmarked"));
        RECT area{};
        SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
        // Guards the table itself: a row that claims to be cut must really be wider than its box
        // in the font at hand. Otherwise a mark on a text that fits would pass.
        check(extent(box, row.text).cx > area.right - area.left || !row.cut,
              narrow(row.text) + ": the row's text is wider than the box");
    }

    // The dots themselves: at the right end of the box, ink only in three dots on one baseline,
    // none of the letters that they cover.
    SetWindowTextW(form.Text1(0), L"ORVEW");
    RedrawWindow(form.Text1(0), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    pump();
    HDC dc = GetDC(form.Text1(0));
    RECT satellite{};
    SendMessageW(form.Text1(0), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&satellite));
    // The side of one dot in pixels: 2 at 96 dpi and 3 at 144. The strip looked at is seven times
    // that, so 14 or 21 pixels at the right end of the text area.
    const int dot = MulDiv(2, form.dpi(), USER_DEFAULT_SCREEN_DPI);  // the bold face's
    const int strip = 7 * dot;
    int inkRows = 0;
    int mostRuns = 0;
    for (int y = satellite.top; y < satellite.bottom; ++y) {
        // Counts how often ink begins in this row of pixels. A row through three separate dots
        // gives 3, however wide each dot is; a letter left under them would join dots together or
        // add another run.
        int runs = 0;
        bool inInk = false;
        for (int x = satellite.right - strip; x < satellite.right; ++x) {
            const bool ink = GetPixel(dc, x, y) == RGB(0, 0, 192);
            runs += ink && !inInk ? 1 : 0;
            inInk = ink;
        }
        inkRows += runs > 0 ? 1 : 0;
        mostRuns = std::max(mostRuns, runs);
    }
    ReleaseDC(form.Text1(0), dc);
    // Three runs in the fullest row, and no more rows with ink than a dot is high: at 96 dpi at
    // most 2. The stroke of a letter not covered would bring ink into rows above the dots, and the
    // second condition would fail.
    const bool dots = mostRuns == 3 && inkRows > 0 && inkRows <= dot;
    std::printf("the right end of Text1(0): %d rows of ink, at most %d runs in a row\n", inkRows, mostRuns);
    check(dots, "ORVEW: three dots at the right end of Text1(0)");

    // The longest time texts of the main locales: each fits, or its box says that it goes on.
    const wchar_t* locales[] = {L"en-US", L"en-GB", L"de-DE", L"fr-FR", L"fr-CA", L"es-ES", L"it-IT",
                                L"pt-BR", L"nl-NL", L"sv-SE", L"pl-PL", L"ru-RU", L"tr-TR", L"ja-JP",
                                L"zh-CN", L"ko-KR", L"ar-SA", L"he-IL", L"hi-IN", L"en-AU"};
    const auto instant = std::chrono::sys_days{std::chrono::year{2047} / 12 / 28} + std::chrono::hours{22} +
                         std::chrono::minutes{58} + std::chrono::seconds{58};
    int fitting = 0;
    int marked = 0;
    for (const wchar_t* locale : locales) {
        const win32::WindowsRegionalFormat format(locale);
        std::u16string text;
        format.appendDateTime(text, instant);
        text += u" UTC";
        SetWindowTextW(form.Text3(), wide(text).c_str());
        RECT area{};
        SendMessageW(form.Text3(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
        const bool fits = extent(form.Text3(), wide(text)).cx <= area.right - area.left;
        const win32::CutEnds cut = win32::cutEnds(form.Text3());
        (fits ? fitting : marked) += 1;
        // Exactly one of the two must hold. A text that fits and is marked fails, and so does one
        // that is cut without a mark; this way no locale needs to be listed as too wide
        // beforehand, and the count printed at the end tells how many were.
        check(fits != (cut.start || cut.end),
              narrow(locale) + " '" + narrow(wide(text)) + "' " + (fits ? "fits" : "is marked as cut"));
    }
    std::printf("time texts: %d fit, %d marked as cut\n", fitting, marked);
    // Takes the text that was too wide out of Text1(0) again, so that the tests after this one
    // find a satellite's name in it that fits.
    SetWindowTextW(form.Text1(0), L"ORVE1");
}

// Takes the string over: it is freed here, and the caller must not use it again. A null, as left
// by a call that gave no text, becomes an empty string. The length is read from the BSTR, which
// may hold nulls of its own.
std::wstring fromBstr(BSTR text)
{
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return out;
}

// Each box read back as a screen reader reads it: its label, and its unit as a word.
void boxesAreNamed(const win32::Form1& form)
{
    struct Row {
        ControlId box;
        const wchar_t* name;
        const wchar_t* description;
    };
    // Fields without a unit, and Text3, have an empty description; the unit is given as a word,
    // not as the sign on the label. Text2 has its cue there instead, so this test has to run
    // before anything else is pasted after decodesThroughTheBoxes().
    const Row rows[] = {
        {{Kind::Text1, 0}, L"Satellite", L""},
        {{Kind::Text1, 1}, L"Satellite Mode", L""},
        {{Kind::Text1, 4}, L"GPS Week", L""},
        {{Kind::Text1, 5}, L"GPS sec of week", L"seconds"},
        {{Kind::Text1, 6}, L"x (WGS84)", L"metres"},
        {{Kind::Text1, 11}, L"dr_z (ECEF)", L"metres"},
        {{Kind::Text1, 12}, L"Battery Voltage", L"volts"},
        {{Kind::Text1, 14}, L"12V Bus Voltage", L"volts"},
        {{Kind::Text1, 15}, L"Battery Temp", L"degrees Celsius"},
        {{Kind::Text1, 19}, L"VREG Box Temp", L"degrees Celsius"},
        // The cue of the placeholder frame pasted before.
        {{Kind::Text2, 0},
         L"Beacon line",
         L"Decoded without housekeeping: 1/30/2011 12:00:00 AM UTC; the voltages and temperatures keep their "
         L"values"},
        {{Kind::Text3, 0}, L"GPS time (UTC)", L""},
    };
    for (const Row& row : rows) {
        IAccessible* object = nullptr;
        const HRESULT found =
            AccessibleObjectFromWindow(form.control(row.box), static_cast<DWORD>(OBJID_CLIENT),
                                       __uuidof(IAccessible), reinterpret_cast<void**>(&object));
        char code[16];
        std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(found));
        check(SUCCEEDED(found) && object, narrow(row.name) + ": the box gives an accessible object, " + code);
        if (!object)
            continue;
        // CHILDID_SELF asks for the object itself and not for one of its children. The methods of
        // IAccessible take it as a VARIANT of type VT_I4; another type would be a different
        // question.
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        BSTR description = nullptr;
        object->get_accName(self, &name);
        object->get_accDescription(self, &description);
        checkEq(row.name, fromBstr(name), "accessible name");
        checkEq(row.description, fromBstr(description), narrow(row.name) + ": accessible description");
        VARIANT role;
        VariantInit(&role);
        object->get_accRole(self, &role);
        // The type is looked at before the value, because lVal means something only for VT_I4.
        // Giving a box a name and a description must leave the role as it was, or a screen reader
        // would no longer treat the box as a text field.
        check(role.vt == VT_I4 && role.lVal == ROLE_SYSTEM_TEXT,
              narrow(row.name) + ": the role is still the system's, editable text");
        object->Release();
    }
    // Every field box has a name of its own.
    std::vector<std::wstring> names;
    // A box that gives no object is skipped here. Its name is then missing from the list, and the
    // check on the count below reports it.
    for (int i = 0; i < kSlotCount; ++i) {
        IAccessible* object = nullptr;
        if (FAILED(AccessibleObjectFromWindow(form.Text1(i), static_cast<DWORD>(OBJID_CLIENT),
                                              __uuidof(IAccessible), reinterpret_cast<void**>(&object))))
            continue;
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        object->get_accName(self, &name);
        names.push_back(fromBstr(name));
        object->Release();
    }
    // Sorting puts equal names next to each other, where adjacent_find sees them, and an empty
    // name to the front. The count is compared first, so front() is never called on an empty list.
    std::sort(names.begin(), names.end());
    check(names.size() == kSlotCount && std::adjacent_find(names.begin(), names.end()) == names.end() &&
              !names.front().empty(),
          "the twenty field boxes have twenty names");
}

// The text on the clipboard, or a bracketed note when the clipboard cannot be opened, which then
// shows in the failed comparison. Without a text on it the result is empty.
std::wstring clipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return L"(clipboard busy)";
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
        // The block still belongs to the clipboard, so it is copied while it is locked and the
        // clipboard open, and it is not freed.
        text = static_cast<const wchar_t*>(GlobalLock(memory));
        GlobalUnlock(memory);
    }
    CloseClipboard();
    return text;
}

// Puts a text on the clipboard without touching any box. The tests use it to plant a known text
// before a copy, so that a copy that did nothing is found out by the planted text still being
// there.
void putOnClipboard(const std::wstring& text)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
    GlobalUnlock(memory);
    OpenClipboard(nullptr);
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

// Shift and Ctrl as the box reads them, held or not.
void holdModifiers(bool shift, bool control)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
}

// The selection as the box tells it, the smaller offset first. At which end the caret stands is
// not in the answer; where it matters, anchorAndCaret() finds it out.
std::pair<DWORD, DWORD> selectionOf(HWND box)
{
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

// What the user does in Text2, one row per case: the text and selection before, the steps,
// and the text, selection, decoder runs and clipboard after.
void inputBoxEdits(win32::Form1& form)
{
    // How a step reaches the box: Type sends a WM_CHAR for each character, the three kinds of key
    // a bare WM_KEYDOWN. The one does not bring about the other here, so each message is tested by
    // itself; press() further down gives the two together.
    enum class Do {
        Type,
        Key,
        ShiftKey,
        ControlKey,
        Paste,
        SetText,
        ReplaceSelection,
        Click,
        ShiftClick,
        DoubleClick
    };
    struct Step {
        Do what;
        const wchar_t* text = L"";
        WPARAM key = 0;
        POINT at{};  // in the box's client area, for the clicks
    };
    // Offsets count 16-bit units, so a line break counts 2 and a character beyond 16 bits counts
    // 2. `anchor` may be greater than `caret`, a selection made backwards; `start` and `end` come
    // in ascending order. `runs` is the number of decoder runs for all the steps of the row
    // together.
    struct Row {
        const char* name;
        const wchar_t* before;
        DWORD anchor;
        DWORD caret;
        std::vector<Step> steps;
        const wchar_t* after;
        DWORD start;
        DWORD end;
        long runs;
        const wchar_t* clipboard = nullptr;  // what the clipboard holds after, where it matters
    };
    // Control characters stand for their shortcuts by the letter's place in the alphabet: 1 is
    // Ctrl+A, 3 Ctrl+C, 24 (hex 18) Ctrl+X and 26 (hex 1a) Ctrl+Z. An undo is a change like any
    // other, so typing a letter and taking it back are 2 runs, while moving, selecting and copying
    // are 0.
    const Row rows[] = {
        {"typing goes in at the caret, one change a key",
         L"F1A",
         3,
         3,
         {{Do::Type, L"10"}},
         L"F1A10",
         5,
         5,
         2},
        {"typing replaces the selection", L"abcd", 1, 3, {{Do::Type, L"X"}}, L"aXd", 2, 2, 1},
        {"Backspace takes the character before the caret",
         L"F1A10",
         5,
         5,
         {{Do::Type, L"\b"}},
         L"F1A1",
         4,
         4,
         1},
        {"Backspace at the start changes nothing", L"F1A", 0, 0, {{Do::Type, L"\b"}}, L"F1A", 0, 0, 0},
        {"Backspace takes the selection", L"abcd", 3, 1, {{Do::Type, L"\b"}}, L"ad", 1, 1, 1},
        {"Delete takes the character after the caret",
         L"F1A",
         1,
         1,
         {{Do::Key, L"", VK_DELETE}},
         L"FA",
         1,
         1,
         1},
        {"Delete at the end changes nothing", L"FA", 2, 2, {{Do::Key, L"", VK_DELETE}}, L"FA", 2, 2, 0},
        {"Enter gives CR LF", L"ab", 1, 1, {{Do::Type, L"\r"}}, L"a\r\nb", 3, 3, 1},
        {"Backspace after a line break takes CR and LF",
         L"a\r\nb",
         3,
         3,
         {{Do::Type, L"\b"}},
         L"ab",
         1,
         1,
         1},
        {"Delete before a line break takes CR and LF",
         L"a\r\nb",
         1,
         1,
         {{Do::Key, L"", VK_DELETE}},
         L"ab",
         1,
         1,
         1},
        {"Right steps over a line break whole",
         L"a\r\nb",
         1,
         1,
         {{Do::Key, L"", VK_RIGHT}},
         L"a\r\nb",
         3,
         3,
         0},
        {"Left steps back over a line break whole",
         L"a\r\nb",
         3,
         3,
         {{Do::Key, L"", VK_LEFT}},
         L"a\r\nb",
         1,
         1,
         0},
        {"Shift+Right selects",
         L"abc",
         0,
         0,
         {{Do::ShiftKey, L"", VK_RIGHT}, {Do::ShiftKey, L"", VK_RIGHT}},
         L"abc",
         0,
         2,
         0},
        {"Home and End go to the ends of the line",
         L"ab\r\ncd",
         5,
         5,
         {{Do::Key, L"", VK_HOME}},
         L"ab\r\ncd",
         4,
         4,
         0},
        {"Ctrl+Home goes to the start of the text",
         L"ab\r\ncd",
         5,
         5,
         {{Do::ControlKey, L"", VK_HOME}},
         L"ab\r\ncd",
         0,
         0,
         0},
        {"Ctrl+End goes to the end of the text",
         L"ab\r\ncd",
         0,
         0,
         {{Do::ControlKey, L"", VK_END}},
         L"ab\r\ncd",
         6,
         6,
         0},
        {"Down goes to the next line", L"ab\r\ncd", 1, 1, {{Do::Key, L"", VK_DOWN}}, L"ab\r\ncd", 5, 5, 0},
        {"Ctrl+A selects everything", L"abcd", 2, 2, {{Do::Type, L"\x01"}}, L"abcd", 0, 4, 0},
        {"Ctrl+C copies the selection and changes nothing",
         L"abcd",
         1,
         3,
         {{Do::Type, L"\x03"}},
         L"abcd",
         1,
         3,
         0,
         L"bc"},
        {"Ctrl+X cuts the selection", L"abcd", 1, 3, {{Do::Type, L"\x18"}}, L"ad", 1, 1, 1, L"bc"},
        {"Shift+Delete cuts the selection",
         L"abcd",
         1,
         3,
         {{Do::ShiftKey, L"", VK_DELETE}},
         L"ad",
         1,
         1,
         1,
         L"bc"},
        {"a paste replaces the selection, one change",
         L"abcd",
         1,
         3,
         {{Do::Paste, L"123"}},
         L"a123d",
         4,
         4,
         1},
        {"a paste keeps its line breaks", L"", 0, 0, {{Do::Paste, L"a\r\nb"}}, L"a\r\nb", 4, 4, 1},
        {"pasting nothing over no selection changes nothing",
         L"ab",
         1,
         1,
         {{Do::Paste, L""}},
         L"ab",
         1,
         1,
         0},
        {"Ctrl+Z takes the last change back",
         L"abc",
         3,
         3,
         {{Do::Type, L"d"}, {Do::Type, L"\x1a"}},
         L"abc",
         3,
         3,
         2},
        {"Ctrl+Z brings back deleted text, selected",
         L"abcd",
         1,
         3,
         {{Do::Type, L"\b"}, {Do::Type, L"\x1a"}},
         L"abcd",
         1,
         3,
         2},
        {"Backspace takes a character beyond 16 bits whole",
         L"a\U0001F600",
         3,
         3,
         {{Do::Type, L"\b"}},
         L"a",
         1,
         1,
         1},
        {"Left steps over a character beyond 16 bits whole",
         L"a\U0001F600",
         3,
         3,
         {{Do::Key, L"", VK_LEFT}},
         L"a\U0001F600",
         1,
         1,
         0},
        {"a click past the end of the line puts the caret there",
         L"ab cd",
         0,
         0,
         {{Do::Click, L"", 0, {400, 4}}},
         L"ab cd",
         5,
         5,
         0},
        {"a click at the start puts the caret there",
         L"ab cd",
         5,
         5,
         {{Do::Click, L"", 0, {0, 4}}},
         L"ab cd",
         0,
         0,
         0},
        {"Shift and a click select up to it",
         L"ab cd",
         0,
         0,
         {{Do::ShiftClick, L"", 0, {400, 4}}},
         L"ab cd",
         0,
         5,
         0},
        {"a double click selects the word",
         L"ab cd",
         0,
         0,
         {{Do::DoubleClick, L"", 0, {400, 4}}},
         L"ab cd",
         3,
         5,
         0},
        {"WM_SETTEXT sets the text and runs nothing",
         L"abcd",
         2,
         2,
         {{Do::SetText, L"F1A"}},
         L"F1A",
         0,
         0,
         0},
        {"EM_REPLACESEL puts text in at the caret, one change",
         L"ad",
         1,
         1,
         {{Do::ReplaceSelection, L"bc"}},
         L"abcd",
         3,
         3,
         1},
    };
    HWND box = form.Text2();
    SetFocus(box);
    for (const Row& row : rows) {
        // Text, selection and clipboard are set up anew for each row, so no row depends on the one
        // before. Setting the text this way runs no decoder, as a row of the table itself demands,
        // and the count is read after it.
        SetWindowTextW(box, row.before);
        SendMessageW(box, EM_SETSEL, row.anchor, row.caret);
        putOnClipboard(L"(before)");
        const long runs = form.decoderRuns();
        for (const Step& step : row.steps) {
            // Held for the two kinds of key that need it and let go after each step. A click with
            // Shift does not use this: it carries the key in its own message, as MK_SHIFT.
            holdModifiers(step.what == Do::ShiftKey, step.what == Do::ControlKey);
            switch (step.what) {
            case Do::Type:
                for (const wchar_t* c = step.text; *c; ++c)
                    SendMessageW(box, WM_CHAR, *c, 1);
                break;
            case Do::Key:
            case Do::ShiftKey:
            case Do::ControlKey:
                SendMessageW(box, WM_KEYDOWN, step.key, 1);
                break;
            case Do::Paste:
                // Replaces the "(before)" planted above, so a row that pastes and also names a
                // clipboard text would have to expect this one.
                putOnClipboard(step.text);
                SendMessageW(box, WM_PASTE, 0, 0);
                break;
            case Do::SetText:
                SetWindowTextW(box, step.text);
                break;
            case Do::ReplaceSelection:
                // TRUE asks for a replacement that can be undone. It must count as the user's
                // change and run the decoder, unlike WM_SETTEXT.
                SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(step.text));
                break;
            case Do::Click:
            case Do::ShiftClick:
            case Do::DoubleClick: {
                const LPARAM at = MAKELPARAM(step.at.x, step.at.y);
                const WPARAM buttons = MK_LBUTTON | (step.what == Do::ShiftClick ? MK_SHIFT : 0);
                SendMessageW(box, WM_LBUTTONDOWN, buttons, at);
                // When the button comes up, the message no longer lists it among those held, while
                // Shift is still down. So MK_LBUTTON is taken out of the flags and MK_SHIFT left
                // in.
                SendMessageW(box, WM_LBUTTONUP, buttons & ~WPARAM{MK_LBUTTON}, at);
                // Windows reports a double click as down, up, double click, up, so the first pair
                // above is part of it. The box sees a plain click that sets the caret before it is
                // asked to select the word.
                if (step.what == Do::DoubleClick) {
                    SendMessageW(box, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
                    SendMessageW(box, WM_LBUTTONUP, 0, at);
                }
                break;
            }
            }
            holdModifiers(false, false);
        }
        pump();
        const std::string name = std::string("Text2, ") + row.name;
        checkEq(row.after, textOf(box), name);
        const auto [start, end] = selectionOf(box);
        check(start == row.start && end == row.end,
              name + ": selection " + std::to_string(start) + " to " + std::to_string(end));
        check(form.decoderRuns() - runs == row.runs,
              name + ": " + std::to_string(form.decoderRuns() - runs) + " decoder runs");
        if (row.clipboard)
            checkEq(row.clipboard, clipboardText(), name + ": the clipboard");
    }

    // Set and get through the window's own text functions, a short buffer cut to its size.
    SetWindowTextW(box, L"F1A101620");
    check(GetWindowTextLengthW(box) == 9, "Text2: WM_GETTEXTLENGTH gives 9");
    wchar_t shortBuffer[4]{};
    // The size given includes the terminating null, so a buffer of 4 takes 3 characters of
    // "F1A101620" and the null, and the count returned is 3.
    const int copied = GetWindowTextW(box, shortBuffer, 4);
    check(copied == 3 && std::wstring(shortBuffer) == L"F1A",
          "Text2: WM_GETTEXT fills a short buffer and ends it");

    // Its accessible value is its text.
    IAccessible* object = nullptr;
    if (SUCCEEDED(AccessibleObjectFromWindow(box, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                             reinterpret_cast<void**>(&object)))) {
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR value = nullptr;
        object->get_accValue(self, &value);
        checkEq(L"F1A101620", fromBstr(value), "Text2: the accessible value is its text");
        object->Release();
    }
    SetFocus(form.Text1(0));
}

// A key as the keyboard gives it, with Shift and Ctrl held or not: WM_KEYDOWN through
// TranslateMessage, so that a box gets the character too where the key makes one (Ctrl+Z gives
// 26, Ctrl+Backspace 127), then WM_KEYUP.
void press(HWND box, UINT key, bool shift, bool control)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    // The general key and the left one are set together, as when a real left Shift or Ctrl is
    // down, so a reader of either finds the same answer.
    keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = keys[VK_LCONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
    const bool extended = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN ||
                          key == VK_HOME || key == VK_END || key == VK_DELETE || key == VK_INSERT;
    // The parts of a real key message: the repeat count 1 in the low bits, the scan code from bit
    // 16, and bit 24 for the keys that share a scan code with the number pad. Without that bit an
    // arrow would look like one from the pad.
    const LPARAM l =
        1 | static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC) << 16) | (extended ? 1 << 24 : 0);
    const MSG down{box, WM_KEYDOWN, key, l, 0, {}};
    // The character is posted, not sent, so it waits in the queue until pump() below, after the
    // key itself has been handled. The modifiers have to stay held until then, because a box may
    // read them while it handles the character.
    TranslateMessage(&down);
    DispatchMessageW(&down);
    pump();
    // Bits 30 and 31 set: the key was down before, and it is now being let go. Everything else is
    // as in the message for the press.
    const MSG up{box, WM_KEYUP, key, l | LPARAM{3} << 30, 0, {}};
    DispatchMessageW(&up);
    holdModifiers(false, false);
}

// The anchor and the caret of a box's selection: the caret is at the end where the box shows
// it (EM_POSFROMCHAR against the caret's place).
std::pair<DWORD, DWORD> anchorAndCaret(HWND box)
{
    const auto [start, end] = selectionOf(box);
    POINT caret{};
    GetCaretPos(&caret);
    // The position comes packed in two 16-bit halves. They are read as signed because a character
    // above or to the left of the visible part has negative coordinates.
    const auto at = static_cast<DWORD>(SendMessageW(box, EM_POSFROMCHAR, start, 0));
    // With an empty selection the two ends are the same and there is nothing to tell apart.
    // Otherwise the caret is at the start if it is drawn just where the first selected character
    // stands, and at the end in every other case.
    const bool caretAtStart = start != end && static_cast<short>(LOWORD(at)) == caret.x &&
                              static_cast<short>(HIWORD(at)) == caret.y;
    return caretAtStart ? std::pair{end, start} : std::pair{start, end};
}

// The keys of a word move, a word delete and undo, each row pressed in Text2 and in a standard
// multi-line EDIT box of the same size, font and margins in this Wine session: the text, the
// anchor and the caret after it must be the EDIT box's. Where the box does otherwise on
// purpose, the row says what it does instead, counted by hand, and why; the EDIT box's answer
// is printed beside it. (Wine's EDIT box wraps a word a few characters earlier than Text2, so
// no row depends on where a wrap falls.)
void inputBoxKeysAsAnEditBox(win32::Form1& form)
{
    // Either one key with its modifiers, or, with key 0, a text to be typed. The small functions
    // below build these, so that a row reads as the list of keys pressed.
    struct Step {
        UINT key = 0;  // or, where 0, the characters of `type`, each as its key
        bool shift = false;
        bool control = false;
        const wchar_t* type = nullptr;
    };
    const auto key = [](UINT k) { return Step{k}; };
    const auto ctrl = [](UINT k) { return Step{k, false, true}; };
    const auto shiftCtrl = [](UINT k) { return Step{k, true, true}; };
    const auto typed = [](const wchar_t* text) { return Step{0, false, false, text}; };
    // The result wanted where the box is meant to differ from the EDIT box. Its text is a bare
    // pointer, and for the long word it points into `longWord`, which therefore has to live as
    // long as the table.
    struct Instead {
        const wchar_t* text;
        DWORD anchor;
        DWORD caret;
        const char* why;
    };
    struct Row {
        const char* name;
        std::wstring before;
        DWORD anchor;
        DWORD caret;
        std::vector<Step> steps;
        std::optional<Instead> instead{};
    };
    const std::wstring fragment = L"F1A101620345678.50000-2345678.901+4567890.123";
    const std::wstring longWord(150, L'7');  // wraps inside the word, where the wrap falls is the box's
    const char* hyphens =
        "Windows' default word-break procedure splits at blanks alone; Wine's EDIT box also "
        "after - and /, where Uniscribe would break a line";
    const char* wordDelete =
        "an EDIT box's Ctrl+Delete takes the rest of the line; this box takes a word, as "
        "with Ctrl+Backspace";
    const char* wordBackspace = "an EDIT box has no Ctrl+Backspace (Windows puts in the character 127, Wine "
                                "nothing); this box takes the word before the caret, as autocompletion does";
    // Examples counted by hand: Ctrl+Delete at 4 in "ab cd  ef" takes the d and two blanks and
    // leaves "ab cef" with the caret at 4. Ctrl+Backspace at 5 in "ab cd ef" takes "cd" and leaves
    // the blanks on both sides, caret at 3. From 0 in "ij-kl/mn op" the next word starts at 9.
    const Row rows[] = {
        {"Ctrl+Right to the next word's start", L"ab cd  ef", 0, 0, {ctrl(VK_RIGHT)}},
        {"Ctrl+Right from inside a word", L"ab cd", 1, 1, {ctrl(VK_RIGHT)}},
        {"Ctrl+Right over two blanks", L"ab cd  ef", 3, 3, {ctrl(VK_RIGHT)}},
        {"Ctrl+Right at a line's end to the next line", L"ab cd\r\nef", 5, 5, {ctrl(VK_RIGHT)}},
        {"Ctrl+Right stops at a line's end", L"ab  \r\ncd", 1, 1, {ctrl(VK_RIGHT)}},
        {"Ctrl+Right at the text's end stays", L"ab", 2, 2, {ctrl(VK_RIGHT)}},
        {"Ctrl+Right: a tab splits words", L"ab\tcd", 0, 0, {ctrl(VK_RIGHT)}},
        {"Ctrl+Right: full stops and commas are in the word", L"ef.gh,ij kl", 0, 0, {ctrl(VK_RIGHT)}},
        {"Ctrl+Right: hyphens and slashes are in the word",
         L"ij-kl/mn op",
         0,
         0,
         {ctrl(VK_RIGHT)},
         Instead{L"ij-kl/mn op", 9, 9, hyphens}},
        {"Ctrl+Right over a beacon line's fields", fragment, 0, 0, {ctrl(VK_RIGHT)}},
        {"Ctrl+Left back over the wrap to the line before's start",
         longWord,
         0,
         0,
         {ctrl(VK_RIGHT), ctrl(VK_LEFT)},
         Instead{longWord.c_str(), 0, 0, "Wine's EDIT box stays at a line's start that a wrap made"}},
        {"Ctrl+Left to the word's start", L"ab cdef", 5, 5, {ctrl(VK_LEFT)}},
        {"Ctrl+Left over blanks before a line break", L"ab  \r\ncd", 4, 4, {ctrl(VK_LEFT)}},
        {"Ctrl+Left at a line's start to the line before's end", L"ab cd\r\nef", 7, 7, {ctrl(VK_LEFT)}},
        {"Ctrl+Left through an empty line", L"ab\r\n\r\ncd", 6, 6, {ctrl(VK_LEFT), ctrl(VK_LEFT)}},
        {"Ctrl+Right goes from the caret of a selection", L"ab cd ef", 1, 4, {ctrl(VK_RIGHT)}},
        {"Ctrl+Left goes from the caret of a selection", L"ab cd ef", 4, 1, {ctrl(VK_LEFT)}},
        {"Shift+Ctrl+Right extends from the caret", L"ab cd ef", 1, 4, {shiftCtrl(VK_RIGHT)}},
        {"Shift+Ctrl+Left past the anchor turns the selection round",
         L"ab cd ef",
         4,
         4,
         {shiftCtrl(VK_LEFT), shiftCtrl(VK_LEFT)}},
        {"Ctrl+Delete takes a selection", L"ab cd ef", 1, 4, {ctrl(VK_DELETE)}},
        {"Ctrl+Delete takes the rest of the word and its blanks",
         L"ab cd  ef",
         4,
         4,
         {ctrl(VK_DELETE)},
         Instead{L"ab cef", 4, 4, wordDelete}},
        {"Ctrl+Backspace takes the word before the caret",
         L"ab cd ef",
         5,
         5,
         {ctrl(VK_BACK)},
         Instead{L"ab  ef", 3, 3, wordBackspace}},
        {"Ctrl+Backspace at a line's start takes the break",
         L"ab\r\ncd",
         4,
         4,
         {ctrl(VK_BACK)},
         Instead{L"abcd", 2, 2, wordBackspace}},
        {"Shift+Delete without a selection takes the character before",
         L"abcd",
         2,
         2,
         {Step{VK_DELETE, true}}},
        {"Shift+Ctrl+Delete does nothing", L"abcd", 2, 2, {shiftCtrl(VK_DELETE)}},
        {"Ctrl+H is no Backspace", L"abcd", 2, 2, {ctrl('H')}},
        {"Ctrl+Z takes typing back whole", L"abc", 3, 3, {typed(L"def"), ctrl('Z')}},
        {"typing goes on after the caret went away and back",
         L"abc",
         3,
         3,
         {typed(L"de"), key(VK_LEFT), key(VK_RIGHT), typed(L"f"), ctrl('Z')}},
        {"typing elsewhere starts anew", L"abc", 3, 3, {typed(L"de"), key(VK_LEFT), typed(L"f"), ctrl('Z')}},
        {"Enter goes on with the typing",
         L"abc",
         3,
         3,
         {typed(L"d"), key(VK_RETURN), typed(L"e"), ctrl('Z')}},
        {"Backspace after Backspace", L"abcdef", 6, 6, {key(VK_BACK), key(VK_BACK), key(VK_BACK), ctrl('Z')}},
        {"Delete after Delete", L"abcdef", 1, 1, {key(VK_DELETE), key(VK_DELETE), key(VK_DELETE), ctrl('Z')}},
        {"Delete after Backspace", L"abcdef", 4, 4, {key(VK_BACK), key(VK_DELETE), ctrl('Z')}},
        {"typing after Backspace", L"abcdef", 6, 6, {key(VK_BACK), key(VK_BACK), typed(L"xy"), ctrl('Z')}},
        {"Backspace after typing", L"abcdef", 6, 6, {typed(L"xy"), key(VK_BACK), ctrl('Z')}},
        {"typing over a selection", L"abcdef", 1, 3, {typed(L"xy"), ctrl('Z')}},
        {"a paste goes on with the typing", L"abc", 3, 3, {typed(L"de"), ctrl('V'), ctrl('Z')}},
        {"Ctrl+Z again brings it back", L"abc", 3, 3, {typed(L"de"), ctrl('Z'), ctrl('Z')}},
        {"typing after Ctrl+Z goes on with what it brought back",
         L"abc",
         3,
         3,
         {typed(L"de"), ctrl('Z'), typed(L"x"), ctrl('Z')}},
    };

    HWND box = form.Text2();
    RECT client;
    GetClientRect(box, &client);
    RECT frame = client;
    // Works backwards from the client area: the rectangle grows by the sunken edge, so that an
    // EDIT box made in this size has the same room for its text as Text2. With another width the
    // lines would wrap at other places.
    AdjustWindowRectEx(&frame, WS_CHILD, FALSE, WS_EX_CLIENTEDGE);
    HWND host = CreateWindowExW(0, L"STATIC", L"EDIT", WS_POPUP | WS_VISIBLE, 0, 0, 700, 100, nullptr,
                                nullptr, nullptr, nullptr);
    HWND edit =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0,
                        frame.right - frame.left, frame.bottom - frame.top, host, nullptr, nullptr, nullptr);
    SendMessageW(edit, WM_SETFONT, static_cast<WPARAM>(SendMessageW(box, WM_GETFONT, 0, 0)), FALSE);
    // One pixel at 96 dpi, scaled with the window and rounded, so 2 at 144.
    const int margin = MulDiv(1, form.dpi(), USER_DEFAULT_SCREEN_DPI);
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
    // Runs one row in one box and returns text, anchor and caret. The focus goes to the box first,
    // since only then is the caret that anchorAndCaret() reads its own. "PQ" is what the row with
    // Ctrl+V pastes.
    const auto play = [](HWND target, const Row& row) {
        SetFocus(target);
        SetWindowTextW(target, row.before.c_str());
        SendMessageW(target, EM_SETSEL, row.anchor, row.caret);
        putOnClipboard(L"PQ");
        for (const Step& step : row.steps) {
            if (step.key) {
                press(target, step.key, step.shift, step.control);
                continue;
            }
            for (const wchar_t* c = step.type; *c; ++c) {
                // The low byte is the virtual key of the character, and bit 0 of the high byte
                // says that it needs Shift. So the text is typed by its keys, and the box gets a
                // key message and a character for each, as from a keyboard.
                const SHORT typedKey = VkKeyScanW(*c);
                press(target, LOBYTE(typedKey), (HIBYTE(typedKey) & 1) != 0, false);
            }
        }
        pump();
        const auto [anchor, caret] = anchorAndCaret(target);
        return std::tuple{textOf(target), anchor, caret};
    };
    const auto shown = [](const std::tuple<std::wstring, DWORD, DWORD>& state) {
        return "'" + narrow(std::get<0>(state)) + "' " + std::to_string(std::get<1>(state)) + " to " +
               std::to_string(std::get<2>(state));
    };
    for (const Row& row : rows) {
        // The EDIT box goes first, and its result is the one wanted unless the row names another.
        // The message shows both results, so a failure tells whether Text2 changed or the EDIT box
        // of this system answers differently.
        const auto edited = play(edit, row);
        const auto boxed = play(box, row);
        const auto wanted =
            row.instead ? std::tuple{std::wstring(row.instead->text), row.instead->anchor, row.instead->caret}
                        : edited;
        check(boxed == wanted,
              std::string("Text2 as an EDIT box, ") + row.name + ": " + shown(boxed) +
                  (row.instead ? ", on purpose not as the EDIT box's " : ", the EDIT box's ") +
                  shown(edited));
        if (row.instead)
            std::printf("  (%s)\n", row.instead->why);
    }
    // Destroying the parent destroys the EDIT box in it too.
    DestroyWindow(host);
    SetFocus(form.Text1(0));
}

// Wrapping: at blanks while the text is short, anywhere past 10,000 characters; no scroll
// bars, and the caret's line stays in view.
void inputBoxWraps(win32::Form1& form)
{
    HWND box = form.Text2();
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE));
    check(!(style & (WS_VSCROLL | WS_HSCROLL)), "Text2 has no scroll bars");
    struct Row {
        const char* name;
        std::size_t words;  // of seven digits and a blank
        bool breaksInsideWords;
    };
    // Eight characters to a word: 1249 words make 9,992 characters and 1251 make 10,008, just
    // below and just above the limit of 10,000 at which the way of wrapping changes.
    const Row rows[] = {
        {"1,000 characters wrap at blanks", 125, false},
        {"9,992 characters wrap at blanks", 1249, false},
        {"10,008 characters wrap anywhere", 1251, true},
    };
    for (const Row& row : rows) {
        std::wstring text;
        for (std::size_t i = 0; i < row.words; ++i)
            text += L"1234567 ";
        SetWindowTextW(box, text.c_str());
        const auto lines = static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0));
        int insideWords = 0;
        // Starts with the second line. The first one begins at 0, where there is no character
        // before it to look at.
        for (int line = 1; line < lines; ++line) {
            const auto start =
                static_cast<std::size_t>(SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
            // A line that follows a blank starts with a whole word; any other character before it
            // means that the word was split. A last line that starts at the very end of the text
            // holds nothing and is not counted.
            insideWords += start < text.size() && text[start - 1] != L' ' ? 1 : 0;
        }
        // A loose lower bound that holds in any font at hand: on average fewer than 20 words to a
        // line. For 125 words that means at least 7 lines, so a text that did not wrap at all is
        // found out.
        check(static_cast<std::size_t>(lines) > row.words / 20,
              std::string(row.name) + ": " + std::to_string(lines) + " lines");
        check((insideWords > 0) == row.breaksInsideWords,
              std::string(row.name) + ": " + std::to_string(insideWords) + " lines start inside a word");
    }

    // Past 10,000 characters blanks wrap too, rather than hang past the edge in one line.
    SetWindowTextW(box, std::wstring(20000, L' ').c_str());
    const auto blankLines = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
    check(blankLines > 20, "20,000 blanks wrap into " + std::to_string(blankLines) + " lines");

    // A line without blanks wraps at the box's width.
    SetFocus(box);
    SetWindowTextW(box, L"");
    // Pasted, not set: a paste leaves the caret at the end of the text, so the box has to scroll
    // to it. Setting the text would leave the caret at 0, where it is in view without scrolling.
    paste(box, std::u16string(500, u'7'));
    const auto lines = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
    check(lines > 3, "500 digits wrap into " + std::to_string(lines) + " lines");
    RECT client;
    GetClientRect(box, &client);
    POINT caret{};
    GetCaretPos(&caret);
    HDC dc = GetDC(box);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(box, dc);
    // The first visible line must not be the first of the text, which shows that the box did
    // scroll, and the caret must lie in the client area with its full height, the height of a line
    // in the box's font.
    check(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0) > 0 && caret.y >= 0 &&
              caret.y + metrics.tmHeight <= client.bottom,
          "the caret at the end of a long text is in view: at y " + std::to_string(caret.y));
    SetFocus(form.Text1(0));
}

// One line of 10 MB pasted, then a key at its end and one in its middle: each completes, each
// is one change, and a frame pasted over it all still decodes.
void inputBoxTakesALongLine(win32::Form1& form)
{
    HWND box = form.Text2();
    SetFocus(box);
    constexpr std::size_t kLength = 10'000'000;
    std::u16string line;
    line.reserve(kLength);
    // Whole frames one after the other until the length is reached, then cut to exactly 10,000,000
    // characters. The line starts with F but is far too long to be a frame.
    while (line.size() < kLength)
        line += samples::fullFrame();
    line.resize(kLength);
    const long runs = form.decoderRuns();
    paste(box, line);
    pump();
    check(GetWindowTextLengthW(box) == static_cast<int>(kLength), "a 10 MB line pasted whole");
    SendMessageW(box, EM_SETSEL, kLength, kLength);
    SendMessageW(box, WM_CHAR, L'x', 1);
    // The key at the end comes first, so the one in the middle shifts it by one place: y then
    // stands at 5,000,000, x is the last character, and the text is 2 longer than the paste.
    SendMessageW(box, EM_SETSEL, kLength / 2, kLength / 2);
    SendMessageW(box, WM_CHAR, L'y', 1);
    // Paints now instead of at some later time, so that drawing the long line is part of what has
    // to complete here.
    UpdateWindow(box);
    pump();
    const std::wstring text = textOf(box);
    check(text.size() == kLength + 2 && text[kLength / 2] == L'y' && text.back() == L'x',
          "a key at the end and one in the middle of the 10 MB line");
    check(form.decoderRuns() - runs == 3,
          "three changes, three decoder runs: " + std::to_string(form.decoderRuns() - runs));
    paste(box, samples::fullFrame());
    pump();
    checkEq(L"ORVE1", textOf(form.Text1(0)), "a frame pasted over the long line decodes");
    SetFocus(form.Text1(0));
}

// Relative luminance and contrast ratio, as the Web Content Accessibility Guidelines define them.
double contrast(COLORREF a, COLORREF b)
{
    const auto luminance = [](COLORREF c) {
        const auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) +
               0.0722 * channel(GetBValue(c));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The accessible description of a box, or a bracketed note when there is no object, so that a
// comparison fails with its cause in the message. The string belongs to the caller, so it outlives
// the object released before it is read.
std::wstring descriptionOf(HWND box)
{
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(box, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))) ||
        !object)
        return L"(no accessible object)";
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR description = nullptr;
    object->get_accDescription(self, &description);
    object->Release();
    return fromBstr(description);
}

// What a WinEvent hook saw: the events for the description of an object of a window.
struct SeenEvent {
    DWORD event;
    HWND window;
    LONG object;
    LONG child;
};
// Global because the hook's function gets no pointer of the caller's. It is filled on this thread
// while pump() runs, so a test clears it before the paste and reads it after pumping.
std::vector<SeenEvent> g_seen;

void CALLBACK seeEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    g_seen.push_back({event, window, object, child});
}

// After each paste into Text2, its description says how the line was decoded and the change is
// told at once as assistive technology hears of it; the texts are the Linux window's. Narrator
// and NVDA themselves, and the UI Automation notification beside it, are not here: Wine has no
// UI Automation events.
void eachPasteLeavesACue(win32::Form1& form)
{
    struct Row {
        const char* name;
        std::u16string pasted;
        const wchar_t* cue;
    };
    const std::u16string frame = samples::fullFrame();
    // 121 is one short of the 122 characters of a line; with the line break it is 122 and 2 more,
    // 124. The last two rows end with the same cue as the row before or one just seen: a user who
    // pastes the same line again must still hear about it, although the text does not change.
    const Row rows[] = {
        {"a beacon line", frame, L"Decoded: 1/27/2011 12:01:18 AM UTC"},
        {"one character short", frame.substr(0, 121),
         L"Not a beacon line: 121 characters, not 122 starting with F; the boxes keep their values"},
        {"the line and a line break", frame + u"\r\n",
         L"Not a beacon line: 124 characters, not 122 starting with F; the boxes keep their values"},
        {"a week that is no number: no time", samples::makeFrame({.week = u"16x0"}),
         L"Decoding stopped after GPS sec of week; the boxes after it keep their values"},
        {"a battery count that is no number", samples::makeFrame({.battery = u"2x5"}),
         L"Decoding stopped after dr_z (ECEF); the boxes after it keep their values"},
        {"placeholder housekeeping", samples::placeholderFrame(),
         L"Decoded without housekeeping: 1/30/2011 12:00:00 AM UTC; the voltages and temperatures keep their "
         L"values"},
        {"the same line again, after another", frame, L"Decoded: 1/27/2011 12:01:18 AM UTC"},
        {"the same line twice in a row", frame, L"Decoded: 1/27/2011 12:01:18 AM UTC"},
    };
    // Limited to this one event and this process. Being out of context, the events are handed over
    // by the message loop of this thread, so without pump() after each paste none would have been
    // seen.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_DESCRIPTIONCHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE,
                                         nullptr, seeEvent, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    check(hook != nullptr, "a WinEvent hook for description changes");
    SetFocus(form.Text2());
    for (const Row& row : rows) {
        g_seen.clear();
        paste(form.Text2(), row.pasted);
        pump();
        const std::string name = std::string("the cue after a paste, ") + row.name;
        checkEq(row.cue, descriptionOf(form.Text2()), name);
        // The event must be for the box itself, its client object and no child. Other windows may
        // change their descriptions through the same paste, and those do not count.
        const bool told = std::any_of(g_seen.begin(), g_seen.end(), [&](const SeenEvent& seen) {
            return seen.window == form.Text2() && seen.object == OBJID_CLIENT && seen.child == CHILDID_SELF;
        });
        check(told, name + ": EVENT_OBJECT_DESCRIPTIONCHANGE for Text2");
    }
    // Printed, not checked, because whether such a notification can be raised depends on the
    // system that the test runs on.
    std::printf("the cue as a UI Automation notification too: %s\n",
                form.pasteAnnounced() ? "raised" : "not raised");
    UnhookWinEvent(hook);
    SetFocus(form.Text1(0));
}

// The items of the menu that opens while `open` runs, read from the menu window as it shows,
// the menu then closed; whether its first item was chosen as it opened.
struct SeenMenu {
    std::vector<std::wstring> items;
    bool firstChosen = false;
};
// Global because a timer's function gets no pointer of the caller's. menuOf() clears it before the
// menu opens, readMenu() fills it, and menuOf() returns a copy.
SeenMenu g_menu;

// A menu runs a message loop of its own, and the code that opened it does not go on until the menu
// closes. A timer still fires inside that loop, so this function can read the menu from there and
// then end it.
void CALLBACK readMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    // The system's window class for menus on the screen. MN_GETHMENU asks such a window for the
    // menu that it shows.
    HWND window = FindWindowW(L"#32768", nullptr);
    HMENU menu = window ? reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0)) : nullptr;
    // The timer goes on and tries again after its interval. It is stopped below, once a menu has
    // been found.
    if (!menu)
        return;  // not open yet
    KillTimer(nullptr, timer);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256]{};
        // A separator has no text and gives a length of 0, so the list holds the commands alone,
        // and an index in it is not always the position in the menu.
        if (GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION) > 0)
            g_menu.items.emplace_back(text);
    }
    g_menu.firstChosen = (GetMenuState(menu, 0, MF_BYPOSITION) & MF_HILITE) != 0;
    EndMenu();
}

// `open` must do something that shows a menu and comes back when it closes, such as WM_CONTEXTMENU
// or a shortcut. The timer has to be set before, since nothing after the call runs while the menu
// is open.
template <typename Open>
SeenMenu menuOf(Open open)
{
    g_menu = {};
    SetTimer(nullptr, 0, 300, readMenu);
    open();
    pump();
    return g_menu;
}

// Ctrl+Shift and `key` as the window's message loop hands them on.
bool shortcut(win32::Form1& form, HWND focus, UINT key)
{
    SetFocus(focus);
    holdModifiers(true, true);
    const bool handled = form.runShortcut(MSG{focus, WM_KEYDOWN, key, 0, 0, {}});
    holdModifiers(false, false);
    pump();
    return handled;
}

// "Copy all fields" from the keyboard wherever the focus is, the lines written out by hand; the
// window's commands after each box's own in its context menu; the recent lines from pastes,
// put back as a paste would.
void copiesAllFieldsAndRecentLines(win32::Form1& form)
{
    paste(form.Text2(), samples::fullFrame());
    pump();
    // The order is the one in which the window is read, not that of the boxes' indexes: the time
    // from Text3 comes right after the week and its seconds. Each line is label, value and, where
    // there is one, the unit's sign.
    const std::wstring expected = L"Satellite: ORVE1\n"
                                  L"Satellite Mode: A\n"
                                  L"Crosslink Enabled: ON\n"
                                  L"Thruster Enabled: OFF\n"
                                  L"GPS Week: 1620\n"
                                  L"GPS sec of week: 345678.50000 s\n"
                                  L"GPS time (UTC): 1/27/2011 12:01:18 AM UTC\n"
                                  L"x (WGS84): -2345678.901 m\n"
                                  L"y (WGS84): +4567890.123 m\n"
                                  L"z (WGS84): -3456789.012 m\n"
                                  L"dr_x (ECEF): 00000012.345 m\n"
                                  L"dr_y (ECEF): -0000001.250 m\n"
                                  L"dr_z (ECEF): 00000000.000 m\n"
                                  L"Battery Voltage: 10.04 V\n"
                                  L"5V Bus Voltage: 4.28 V\n"
                                  L"12V Bus Voltage: 3.94 V\n"
                                  L"Battery Temp: 25 \u00b0C\n"
                                  L"AVR1 Temp: -12 \u00b0C\n"
                                  L"AVR2 Temp: 0 \u00b0C\n"
                                  L"COMM Box Temp: 100 \u00b0C\n"
                                  L"VREG Box Temp: -999 \u00b0C\n";
    for (HWND focus : {form.Text2(), form.Text1(12), form.Text3()}) {
        // A new text before each round, so that the copy made from one box cannot pass for the
        // copy from the next.
        putOnClipboard(L"(nothing copied)");
        check(shortcut(form, focus, 'C'), "Ctrl+Shift+C is the window's");
        checkEq(expected, clipboardText(), "Ctrl+Shift+C: every box as a line");
    }
    check(!shortcut(form, form.Text2(), 'V'), "Ctrl+Shift+V is not the window's");

    const std::vector<std::wstring> commands{L"Copy all &fields\tCtrl+Shift+C",
                                             L"Copy all fields as &JSON\tCtrl+Shift+J",
                                             L"&Recent lines\tCtrl+Shift+L"};
    for (HWND box : {form.Text2(), form.Text1(0), form.Text3()}) {
        SetFocus(box);
        const SeenMenu seen =
            menuOf([&] { SendMessageW(box, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box), -1); });
        // More items than the three commands means that the box's own come before them. The size
        // is compared first, which also keeps the step back by 3 inside the list.
        const bool last = seen.items.size() > commands.size() &&
                          std::equal(commands.begin(), commands.end(), seen.items.end() - 3);
        check(last, "a box's context menu ends in the window's commands (" +
                        std::to_string(seen.items.size()) + " items)");
        if (box != form.Text2())
            check(std::find(seen.items.begin(), seen.items.end(), L"&Copy") != seen.items.end(),
                  "a read-only box's menu: its Copy");
    }

    // Frames of their own, so that they are the newest; a text that is no frame is not kept.
    const std::u16string first = samples::makeFrame({.satellite = u"3", .week = u"1622"});
    const std::u16string second = samples::makeFrame({.satellite = u"2", .week = u"1621"});
    paste(form.Text2(), first);
    paste(form.Text2(), u"not a beacon line");
    paste(form.Text2(), second);
    pump();
    // A reference into the form, not a copy, so it shows the list as it is after each further
    // paste. The early return keeps the indexes below within the list.
    const auto& recent = form.recentLines();
    check(recent.size() >= 3 && recent.size() <= win32::Form1::kRecentLines, "the recent lines: at most ten");
    if (recent.size() < 3)
        return;
    // The sample's week 1620 gave 27 January; the same seconds one and two weeks later are 3 and
    // 10 February.
    checkEq(L"ORVE2  2/3/2011 12:01:18 AM UTC", recent[0].shown, "the recent lines: the newest first");
    checkEq(L"ORVE3  2/10/2011 12:01:18 AM UTC", recent[1].shown, "the recent lines: the one before");
    check(recent[0].line == second && recent[1].line == first, "the recent lines: their lines");
    // The sample frame has been pasted many times by now, by this test and the ones before, and
    // must still be in the list once.
    check(std::count_if(recent.begin(), recent.end(),
                        [](const win32::Form1::RecentLine& r) { return r.line == samples::fullFrame(); }) ==
              1,
          "the recent lines: a line pasted again is kept once");

    // The check stands inside the function handed to menuOf() because runShortcut() comes back
    // only after the list has been closed, and its answer is needed too.
    const SeenMenu list =
        menuOf([&] { check(shortcut(form, form.Text1(0), 'L'), "Ctrl+Shift+L is the window's"); });
    check(list.items.size() == recent.size() && !list.items.empty() &&
              list.items[0] == L"&1 ORVE2  2/3/2011 12:01:18 AM UTC",
          "Ctrl+Shift+L: the recent lines, numbered");
    check(list.firstChosen, "Ctrl+Shift+L: the first line chosen as the list opens");

    const long runs = form.decoderRuns();
    // Recent lines are commands numbered upwards from kRecentLine, so + 1 is the second entry, the
    // frame `first`. Putting it back makes it the newest, which moves the two entries round.
    form.runCommand(win32::Form1::kRecentLine + 1);
    pump();
    check(form.decoderRuns() == runs + 1, "a recent line put back: decoded once");
    checkEq(wide(first), textOf(form.Text2()), "a recent line put back: Text2 holds it");
    checkEq(L"ORVE3", textOf(form.Text1(0)), "a recent line put back: its satellite shown");
    checkEq(L"Decoded: 2/10/2011 12:01:18 AM UTC", descriptionOf(form.Text2()),
            "a recent line put back: its cue");
    check(form.recentLines()[0].line == first, "a recent line put back: now the newest");
    // Putting a line back is one change that can be undone, like a paste, so a single undo must
    // bring back the whole frame that stood there before.
    SendMessageW(form.Text2(), EM_UNDO, 0, 0);
    pump();
    checkEq(wide(second), textOf(form.Text2()), "undo after a recent line: the line before");
    SetFocus(form.Text1(0));
}

// The sample limits file, carried as a resource of this program.
std::string sampleLimits()
{
    HRSRC found = FindResourceW(nullptr, L"LIMITS_SAMPLE", MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    // A resource stays in memory with the program and needs no release. It has no terminating
    // null, so its length has to come from SizeofResource. If it is not there the result is an
    // empty string.
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    return data ? std::string(data, SizeofResource(nullptr, found)) : std::string();
}

// With the sample limits: the boxes out of limits in their colours, readable, with their
// states in the tool tip and the accessible description; the others as without limits.
void showsLimits(win32::Form1& form)
{
    limits::Loaded loaded = limits::parse(sampleLimits(), "limits_sample.toml");
    check(loaded.limits.has_value(), "the sample limits load");
    if (!loaded.limits)
        return;
    // The limits are moved into the form, which keeps them from here on, also for the tests that
    // follow. That is why the tests that expect boxes without limits run before this one.
    form.useLimits(std::move(*loaded.limits));
    paste(form.Text2(), samples::fullFrame());
    pump();

    struct Row {
        int slot;
        COLORREF background;  // written out by hand; 0xFFFFFFFF: the system's window colour
        const wchar_t* toolTip;
        const wchar_t* description;
    };
    // Stands for "whatever the system's window colour is". RGB() leaves the top byte 0, so no
    // colour made with it can be equal to this value.
    constexpr COLORREF system = 0xFFFFFFFF;
    const COLORREF red = RGB(204, 0, 0), yellow = RGB(255, 176, 0);
    // The values of the sample frame against the limits: week 1620 over 1600, 12.345 m over 10,
    // 10.04 V under 10.5, 25 degrees over 20, -12 under -10, 100 over 99. Box 14 is judged by its
    // count, not its voltage. The tool tip gives the limit with the unit's sign; the description
    // starts with the unit's word.
    const Row rows[] = {
        {4, red, L"above red high 1600", L"above red high 1600"},
        {5, system, L"", L"seconds"},
        {6, system, L"", L"metres"},
        {9, yellow, L"above yellow high 10 m", L"metres; above yellow high 10"},
        {12, red, L"below red low 10.5 V", L"volts; below red low 10.5"},
        {13, system, L"", L"volts"},
        {14, yellow, L"count below yellow low 150", L"volts; count below yellow low 150"},
        {15, yellow, L"above yellow high 20 \u00b0C", L"degrees Celsius; above yellow high 20"},
        {16, yellow, L"below yellow low -10 \u00b0C", L"degrees Celsius; below yellow low -10"},
        {18, red, L"above red high 99 \u00b0C", L"degrees Celsius; above red high 99"},
        {19, system, L"", L"degrees Celsius"},
    };
    const auto look = [&](const char* when, COLORREF redShown, COLORREF yellowShown) {
        RedrawWindow(form.handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        pump();
        Sleep(200);
        HDC dc = GetDC(form.handle());
        for (const Row& row : rows) {
            const std::string name = std::string(when) + ": Text1(" + std::to_string(row.slot) + ")";
            // The colour in the row says which kind of box it is, and the two arguments say how
            // that kind is shown now. So the same table serves for the normal colours and for high
            // contrast.
            const COLORREF wanted = row.background == system ? GetSysColor(COLOR_WINDOW)
                                    : row.background == red  ? redShown
                                                             : yellowShown;
            const RECT box = rectIn(form.handle(), form.Text1(row.slot));
            const COLORREF shown = GetPixel(dc, box.right - 4, (box.top + box.bottom) / 2);
            check(shown == wanted, name + " background " + std::to_string(shown));
            // Starts at 1, the contrast of a colour with itself. The best pixel counts, since
            // smoothed edges always have less; a text drawn in the colour of its background would
            // stay at 1 and fail.
            double best = 1;
            for (int y = box.top + 2; y < box.bottom - 2; ++y)
                for (int x = box.left + 2; x < box.right - 2; ++x)
                    best = std::max(best, contrast(GetPixel(dc, x, y), shown));
            check(best >= 4.5, name + ": its text's contrast " + std::to_string(best));
        }
        ReleaseDC(form.handle(), dc);
    };
    look("limits", red, yellow);
    for (const Row& row : rows) {
        const std::string name = "Text1(" + std::to_string(row.slot) + ")";
        checkEq(row.toolTip, form.toolTip(form.Text1(row.slot)), name + ": tool tip");
        checkEq(row.description, descriptionOf(form.Text1(row.slot)), name + ": accessible description");
    }
    // A dark high-contrast scheme: the scheme's own pairs, a red limit in the box's colours
    // turned round, a yellow one in the selection's.
    const int elements[] = {COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT};
    COLORREF saved[4];
    for (int i = 0; i < 4; ++i)
        saved[i] = GetSysColor(elements[i]);
    const COLORREF dark[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(26, 235, 255), RGB(0, 0, 0)};
    SetSysColors(4, elements, dark);
    pump();
    form.followSystemColours(true);
    // In this scheme a red limit has white, the window-text colour, as its background, and a
    // yellow one the highlight colour. The order of `elements` and `dark` gives these pairs.
    look("limits in high contrast", RGB(255, 255, 255), RGB(26, 235, 255));
    SetSysColors(4, elements, saved);
    form.followSystemColours(false);

    // A copy of a marked box gives its value alone.
    SetFocus(form.Text1(12));
    SendMessageW(form.Text1(12), EM_SETSEL, 0, -1);
    SendMessageW(form.Text1(12), WM_COPY, 0, 0);
    std::wstring copied;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            copied = static_cast<const wchar_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    checkEq(L"10.04", copied, "Text1(12): a copy gives the value alone");

    // ORVE2's own battery limit: back in limits, back in the system's colours, unit word alone.
    std::u16string other = samples::fullFrame();
    // The second character of the line is the satellite. With '2' there and everything else the
    // same, the 10.04 V that was red for ORVE1 lies within the limits that ORVE2 has for itself,
    // while the week is still judged by the limit for all.
    other[1] = u'2';
    paste(form.Text2(), other);
    pump();
    checkEq(L"", form.toolTip(form.Text1(12)), "ORVE2's Text1(12): no tool tip");
    checkEq(L"volts", descriptionOf(form.Text1(12)), "ORVE2's Text1(12): its unit word alone");
    check(form.limitState(12) == limits::State::InLimits, "ORVE2's Text1(12): in limits");
    checkEq(L"above red high 1600", form.toolTip(form.Text1(4)), "ORVE2's Text1(4): the common limit");

    // Why the limits are not in effect, in Text2's tool tip; the caption stays.
    form.tellLimitsProblem(L"limits.toml:2:3: not a number; the window shows no limits");
    checkEq(L"limits.toml:2:3: not a number; the window shows no limits", form.toolTip(form.Text2()),
            "Text2: the tool tip says why");
    checkEq(wide(form::kCaption), textOf(form.handle()), "the caption stays");
    SetFocus(form.Text1(0));
}

// The tool tip window of this thread that shows, other than `besides`; null while none does.
HWND shownTip(HWND besides)
{
    // Carries what is looked for and what is found through the one LPARAM that the function gets;
    // being a plain function for Windows, it can capture nothing. Returning FALSE ends the search
    // at the first hit.
    struct Search {
        HWND besides;
        HWND found;
    } search{besides, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM l) {
            auto* s = reinterpret_cast<Search*>(l);
            wchar_t name[32]{};
            GetClassNameW(window, name, 32);
            if (window != s->besides && std::wstring(name) == L"tooltips_class32" &&
                IsWindowVisible(window)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Whether the text shows whole in the tip: its extent in the tip's font, with the two pixels
// the control keeps on each side, fits the tip's client area.
bool tipHolds(HWND tip, const std::wstring& text)
{
    RECT client;
    GetClientRect(tip, &client);
    return extent(tip, text).cx + 4 <= client.right;
}

// The sign of a limit state without its colour, with the sample limits: the border over the
// box's frame and the triangles at its top right, counted in pixels by hand at 96 and 144 dpi;
// the reason shown at the box that Tab reaches; a tip's text changed while it shows is whole.
void limitSignsAndTips(win32::Form1& form)
{
    limits::Loaded loaded = limits::parse(sampleLimits(), "limits_sample.toml");
    if (!loaded.limits)
        return;
    // The sample limits are set again, so this test does not depend on what the one before left in
    // the form.
    form.useLimits(std::move(*loaded.limits));
    paste(form.Text2(), samples::fullFrame());
    pump();

    enum class Sign { None, Up, Down, UpUp, DownDown };
    struct Row {
        int slot;
        Sign sign;
    };
    // Two triangles for red and one for yellow, pointing up above a high limit and down below a
    // low one: 1620 over red high gives two up, -12 under yellow low one down. The slots are those
    // of showsLimits(), so the two tables have to change together.
    const Row rows[] = {
        {4, Sign::UpUp},  {5, Sign::None}, {9, Sign::Up},    {12, Sign::DownDown}, {13, Sign::None},
        {14, Sign::Down}, {15, Sign::Up},  {16, Sign::Down}, {18, Sign::UpUp},     {19, Sign::None},
    };
    // Triangles 5 px wide and 3 high, 2 px in from the right and 1 apart, at 96 dpi; 7, 5, 3
    // and 2 at 144, where each length is half as long again, an odd width kept. The border is
    // as wide as the frame, which the system gives.
    struct Lengths {
        int width, height, inset, gap;
    };
    const Lengths at = form.dpi() == 144 ? Lengths{7, 5, 3, 2} : Lengths{5, 3, 2, 1};
    const int frame = GetSystemMetricsForDpi(SM_CXEDGE, static_cast<UINT>(form.dpi()));
    const auto look = [&](const char* when, COLORREF borderColour) {
        // RDW_FRAME is needed here: the border of a box lies outside its client area and would
        // otherwise not be painted again.
        RedrawWindow(form.handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME | RDW_UPDATENOW);
        pump();
        Sleep(200);
        for (const Row& row : rows) {
            HWND box = form.Text1(row.slot);
            const std::string name = std::string(when) + ": Text1(" + std::to_string(row.slot) + ")";
            const bool marked = row.sign != Sign::None;
            HDC dc = GetDC(box);
            RECT client;
            GetClientRect(box, &client);
            const COLORREF paper = GetPixel(dc, client.right - 1, at.height);  // below the sign
            const int triangles = row.sign == Sign::UpUp || row.sign == Sign::DownDown ? 2 : marked ? 1 : 0;
            const bool up = row.sign == Sign::Up || row.sign == Sign::UpUp;
            int right = client.right - at.inset;
            bool shape = true;
            // A box without a sign is still looked at once, where its first triangle would be, to
            // show that nothing is drawn there.
            for (int t = 0; t < std::max(triangles, 1); ++t) {
                // The triangles touch the top of the client area, so they fill the rows from 0 to
                // height - 1. Pointing up, the tip is in row 0 and the base in the last row;
                // pointing down it is the other way round.
                const int point = up ? 0 : at.height - 1;
                const int base = up ? at.height - 1 : 0;
                // The middle column of the triangle. With the right edge at 20 and a width of 5
                // the columns are 15 to 19, and the middle one is 20 - 2 - 1 = 17. This works out
                // because the width is odd.
                const int centre = right - at.width / 2 - 1;
                for (int x = right - at.width; x < right; ++x) {
                    const bool baseInk = GetPixel(dc, x, base) != paper;
                    const bool pointInk = GetPixel(dc, x, point) != paper;
                    // In the row of the base every column has ink, in the row of the tip the
                    // middle one alone. Without a sign both rows have to be paper throughout.
                    shape = shape && baseInk == marked && pointInk == (marked && x == centre);
                }
                // The column just left of the base must be paper: the triangle is no wider than it
                // should be, and between two of them the gap is kept.
                shape = shape && GetPixel(dc, right - at.width - 1, base) == paper;
                right -= at.width + at.gap;
            }
            ReleaseDC(box, dc);
            check(shape, name + (marked ? ": its triangles at the top right" : ": no triangle"));
            // Read through the form's device context, because that of the box covers its client
            // area and not its border. The pixels at both sides of the border's width are sampled,
            // so one that is too thin fails.
            HDC window = GetDC(form.handle());
            const RECT edge = rectIn(form.handle(), box);
            const int y = edge.top + (edge.bottom - edge.top) / 3;
            const bool border = GetPixel(window, edge.left, y) == borderColour &&
                                GetPixel(window, edge.left + frame - 1, y) == borderColour &&
                                GetPixel(window, edge.right - 1, y) == borderColour &&
                                GetPixel(window, edge.right - frame, y) == borderColour;
            ReleaseDC(form.handle(), window);
            check(border == marked, name + (marked ? ": a border over its frame" : ": its own frame"));
        }
    };
    look("the sign", RGB(0, 0, 0));
    const int elements[] = {COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT};
    COLORREF saved[4];
    for (int i = 0; i < 4; ++i)
        saved[i] = GetSysColor(elements[i]);
    const COLORREF dark[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(26, 235, 255), RGB(0, 0, 0)};
    SetSysColors(4, elements, dark);
    pump();
    form.followSystemColours(true);
    look("the sign in high contrast", RGB(255, 255, 255));
    SetSysColors(4, elements, saved);
    form.followSystemColours(false);

    // Tab to a box out of limits shows its reason at the box; to one in limits, none.
    SetFocus(form.Text1(11));
    // The focus is moved by Tab and not by SetFocus, so the tip is shown to have come from the way
    // that a keyboard user takes. The boxes run 11, 12, 13: from one into the box with the reason,
    // then on to one within its limits.
    MSG tab{form.Text1(11), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    form.moveFocusOnTab(tab);
    pump();
    checkEq(L"below red low 10.5 V", form.focusTip(), "Tab into Text1(12): its reason shown");
    RECT tip;
    GetWindowRect(form.focusTipWindow(), &tip);
    RECT box;
    GetWindowRect(form.Text1(12), &box);
    check(std::abs(tip.top - box.bottom) <= 1 && std::abs(tip.left - box.left) <= 1,
          "the reason just below the box: at " + std::to_string(tip.left) + ", " + std::to_string(tip.top) +
              ", the box's corner " + std::to_string(box.left) + ", " + std::to_string(box.bottom));
    check(tipHolds(form.focusTipWindow(), L"below red low 10.5 V"), "the reason shows whole");
    form.moveFocusOnTab(MSG{form.Text1(12), WM_KEYDOWN, VK_TAB, 0, 0, {}});
    pump();
    checkEq(L"", form.focusTip(), "Tab into Text1(13), in limits: no tip");
    SetFocus(form.Text1(0));
    checkEq(L"", form.focusTip(), "the focus in Text1(0): no tip");

    // A longer reason while the tip shows: -25 degrees is red low, -12 yellow low.
    paste(form.Text2(), samples::makeFrame({.avr1Temp = u"-025"}));
    SetFocus(form.Text1(16));
    pump();
    checkEq(L"below red low -20 \u00b0C", form.focusTip(), "Text1(16) with the focus: its reason");
    // paste() does not move the focus, so Text1(16) keeps it and its tip stays open while the
    // value changes from -25 to -12. The tip has to take the new text and grow with it.
    paste(form.Text2(), samples::fullFrame());
    pump();
    checkEq(L"below yellow low -10 \u00b0C", form.focusTip(), "Text1(16): the new reason while it shows");
    check(tipHolds(form.focusTipWindow(), L"below yellow low -10 \u00b0C"),
          "Text1(16): the new, longer reason shows whole");

    // The same for the tip that the mouse shows, the pointer moved over the box as by a hand.
    paste(form.Text2(), samples::makeFrame({.avr1Temp = u"-025"}));
    SetFocus(form.Text1(0));
    // The tip of the mouse is tried with the focus elsewhere and the form in front, so that the
    // pointer really is over the box and not over some other window.
    SetForegroundWindow(form.handle());
    RECT over;
    GetWindowRect(form.Text1(16), &over);
    HWND hovered = nullptr;
    // Waits for the tip up to 200 times 10 ms, some two seconds. The first two rounds move the
    // pointer to two places one pixel apart, since a tip appears after a movement and then the
    // pointer at rest.
    for (int i = 0; i < 200 && !hovered; ++i) {
        if (i < 2) {
            INPUT move{};
            move.type = INPUT_MOUSE;
            // With MOUSEEVENTF_ABSOLUTE a place is given on a scale from 0 to 65535 across the
            // screen, not in pixels. On a screen 1920 wide, column 1919 becomes 65535 and column 0
            // stays 0.
            move.mi.dx = MulDiv(over.left + 10 + i, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
            move.mi.dy = MulDiv((over.top + over.bottom) / 2, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
            move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
            SendInput(1, &move, sizeof(move));
        }
        pump();
        Sleep(10);
        hovered = shownTip(form.focusTipWindow());
    }
    check(hovered != nullptr, "the pointer over Text1(16) shows its tip");
    if (hovered) {
        paste(form.Text2(), samples::fullFrame());
        pump();
        check(IsWindowVisible(hovered) && tipHolds(hovered, L"below yellow low -10 \u00b0C"),
              "Text1(16): the tip under the pointer takes the longer reason whole");
    }
    // Takes the pointer off the box, so that no tip from the mouse stands over the window while
    // the last checks read the tip of the focus.
    SetCursorPos(0, 0);

    // Why the limits are off, at the input box when it has the focus: above it, over the title
    // bar, so that the line typed stays in view; gone once the user types or pastes.
    const std::wstring problem = L"limits.toml:2:3: not a number; the window shows no limits";
    // The problem is told before Text2 has the focus, so its description has to say it at once and
    // the tip has to come when the focus does.
    form.tellLimitsProblem(problem);
    checkEq(problem, descriptionOf(form.Text2()), "Text2's description: why the limits are off");
    SetFocus(form.Text2());
    pump();
    checkEq(problem, form.focusTip(), "Text2 with the focus: why the limits are off");
    GetWindowRect(form.focusTipWindow(), &tip);
    GetWindowRect(form.Text2(), &box);
    check(std::abs(tip.bottom - box.top) <= 1, "the reason just above Text2");
    paste(form.Text2(), samples::fullFrame());
    pump();
    checkEq(L"", form.focusTip(), "a paste into Text2 takes its tip away");
    SetFocus(form.Text1(0));
}

// The agreement table's cases, each pasted after the base frame: every box's state and tool tip
// say the state of its value, else of its count, red before yellow.
void agreesWithTheCaseTable(win32::Form1& form)
{
    namespace cases = samples::limit_cases;
    limits::Loaded loaded = limits::parse(cases::limitsFile(), "cases.toml");
    check(loaded.limits.has_value(), "the case table's limits load");
    if (!loaded.limits)
        return;
    form.useLimits(std::move(*loaded.limits));
    int agreeing = 0;
    const std::vector<cases::Case> all = cases::cases();
    for (const cases::Case& c : all) {
        // The base frame comes before each case, so that a box which the case's line leaves alone
        // shows the value of the base and not what is left from the case before.
        paste(form.Text2(), cases::baseFrame());
        paste(form.Text2(), c.line);
        pump();
        std::string wrong;
        // Begins at the GPS week; the four boxes before it, from the satellite to the thrusters,
        // are not part of this comparison.
        for (int slot = 4; slot < kSlotCount; ++slot) {
            const cases::Box expected = cases::boxOf(c, slot);
            const std::string_view state = limits::stateName(form.limitState(slot));
            const std::wstring toolTip = form.toolTip(form.Text1(slot));
            if (state != expected.state || toolTip != wide(expected.toolTip))
                wrong += " Text1(" + std::to_string(slot) + ") " + std::string(state) + " '" +
                         narrow(toolTip) + "'";
        }
        if (wrong.empty())
            ++agreeing;
        else
            check(false, "the case table, " + c.name + ":" + wrong);
    }
    check(agreeing == static_cast<int>(all.size()), "the case table: " + std::to_string(agreeing) + " of " +
                                                        std::to_string(all.size()) + " cases agree");
}

// A move to a monitor of another DPI lays the window out again, fonts and all.
void followsDpiChange(win32::Form1& form)
{
    const int before = form.dpi();
    // To 192 dpi and back to the one the window had. The way back is a case of its own, and it
    // also leaves the form as the tests after this one expect it.
    for (const int dpi : {192, before}) {
        RECT suggested;
        GetWindowRect(form.handle(), &suggested);
        // The message that Windows sends on such a move, with the new DPI in both halves of wParam
        // and a suggested window rectangle. The present rectangle is given as the suggestion, so
        // just the layout inside is tested.
        SendMessageW(form.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        // Text1(5) is 1680, 2400, 1215 x 285 twips: at 192 dpi 7.5 twips to a pixel.
        const expected::Edges at192{224, 320, 386, 358};
        // Ten twips to a pixel at 144 dpi: the right edge is (1680 + 1215) / 10 = 289.5, rounded
        // to 290, and the bottom (2400 + 285) / 10 = 268.5, rounded to 269. Edges are rounded, not
        // widths, so that neighbouring controls stay in line.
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
        // A negative height is that of the characters without the line's extra space. 8.25 points
        // are 11 pixels at 96 dpi and 22 at 192; at 144 they are 16.5, which lround takes to 17.
        check(font.lfHeight == -std::lround(8.25 * dpi / 72),
              "8.25 points bold at " + std::to_string(dpi) + " dpi: " + std::to_string(font.lfHeight));
    }
}

// A Windows argument need not be valid UTF-16 (a lone surrogate): reading it must not throw,
// which would end the window before it opens, and a limits file keeps its name as given.
void argumentsThatAreNoText()
{
    const std::wstring name = L"bad\xD800name.toml";
    // The name goes in and out as a path, so it is compared in its native form, 16-bit units on
    // Windows. Any step through UTF-8 would have to replace the lone surrogate, and the file would
    // then not be found by that name.
    const form::WindowArguments limits = form::windowArguments({std::filesystem::path(L"--limits=" + name)});
    check(limits.error.empty() && limits.limits && limits.limits->native() == name,
          "--limits=FILE with a lone surrogate: the file as given");
    const form::WindowArguments unknown = form::windowArguments({std::filesystem::path(L"--x\xDC00")});
    // A message is text for people and has to be valid UTF-8, so here the surrogate is replaced.
    // The three bytes EF BF BD are U+FFFD in UTF-8.
    check(unknown.error == "unknown option '--x\xEF\xBF\xBD'",
          "an unknown option with a lone surrogate, told with U+FFFD: " + unknown.error);
}

}  // namespace

// The order of the calls is part of the tests. They share one window: windowSettings() needs the
// focus untouched, decodesThroughTheBoxes() empty boxes, boxesAreNamed() the cue of the
// placeholder frame, and the tests with limits come last because limits stay set.
int main(int argc, char** argv)
{
    const int expectedDpi = argc > 1 ? std::atoi(argv[1]) : USER_DEFAULT_SCREEN_DPI;
    // The accessible objects are reached through COM, so this thread has to be set up for it
    // before the first of them is asked for. An apartment-threaded one suits a thread that has
    // windows and a message loop.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    regionalFormats();
    argumentsThatAreNoText();
    {
        // The form lives in a block of its own, so it is destroyed, and with it its windows,
        // before the result is printed. A crash while it closes would then leave the run without
        // its last line.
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
        boxesAreNamed(form);
        painting(form);
        followsHighContrast(form);
        textsFit(form);
        cutTextIsMarked(form);
        followsDpiChange(form);
        inputBoxEdits(form);
        inputBoxKeysAsAnEditBox(form);
        inputBoxWraps(form);
        inputBoxTakesALongLine(form);
        eachPasteLeavesACue(form);
        copiesAllFieldsAndRecentLines(form);
        showsLimits(form);
        limitSignsAndTips(form);
        agreesWithTheCaseTable(form);
    }
    std::printf("%d failed\n", g_failures);
    // One failure or many give the same exit code; how many there were is in the line printed
    // above.
    return g_failures == 0 ? 0 : 1;
}
