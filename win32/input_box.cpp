#include "win32/input_box.h"

#include <uxtheme.h>
#include <vssym32.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::win32 {
namespace {

constexpr wchar_t kClass[] = L"OrvellaInputBox";
// Past this length the text wraps anywhere, as the Linux window's box does: a beacon line has
// no blanks, and a line of millions of characters is not worth breaking at words.
constexpr std::size_t kWrapAnywherePast = 10000;

enum MenuCommand : UINT { kUndo = 1, kCut, kCopy, kPaste, kDelete, kSelectAll };

bool isBreak(std::wstring_view text, std::size_t at)
{
    return at + 1 < text.size() && text[at] == L'\r' && text[at + 1] == L'\n';
}

// A line break and a character beyond 16 bits each take two units, which the caret, Backspace
// and Delete never split.
bool isPair(std::wstring_view text, std::size_t at)
{
    return isBreak(text, at) ||
           (at + 1 < text.size() && IS_HIGH_SURROGATE(text[at]) && IS_LOW_SURROGATE(text[at + 1]));
}

std::size_t unitsBefore(std::wstring_view text, std::size_t at)
{
    return at >= 2 && isPair(text, at - 2) ? 2 : 1;
}

std::size_t unitsAfter(std::wstring_view text, std::size_t at)
{
    return isPair(text, at) ? 2 : 1;
}

class InputBox {
public:
    explicit InputBox(HWND window) : m_window(window), m_widths(65536, -1) { m_lines.push_back(0); }

    LRESULT handle(UINT message, WPARAM w, LPARAM l);

private:
    // The one way the text changes: `count` characters at `at` become `with`; true when the
    // text changed. `notify` sends EN_CHANGE.
    bool replace(std::size_t at, std::size_t count, std::wstring_view with, bool notify,
                 bool undoable = true);
    bool replaceSelection(std::wstring_view with)
    {
        return replace(selStart(), selEnd() - selStart(), with, true);
    }
    void setText(std::wstring_view text);
    void undo();
    void copy();
    void paste();
    void backspace();
    void deleteForward();
    void key(WPARAM key);
    void character(wchar_t c);
    void contextMenu(LPARAM at);

    [[nodiscard]] std::size_t selStart() const { return std::min(m_anchor, m_caret); }
    [[nodiscard]] std::size_t selEnd() const { return std::max(m_anchor, m_caret); }
    void select(std::size_t anchor, std::size_t caret);
    void moveCaret(std::size_t to, bool extend) { select(extend ? m_anchor : to, to); }

    // Layout: m_lines holds the first character of every line on screen, wrapped or broken.
    void layoutFrom(std::size_t line);
    [[nodiscard]] std::size_t lineOf(std::size_t position) const;
    [[nodiscard]] std::size_t lineEnd(std::size_t line) const;  // before its CR LF, if any
    [[nodiscard]] int widthOf(wchar_t c);
    [[nodiscard]] int xOf(std::size_t position);
    [[nodiscard]] std::size_t positionAt(std::size_t line, int x);
    [[nodiscard]] std::size_t positionAtPoint(int x, int y);
    [[nodiscard]] RECT textRect() const;
    [[nodiscard]] std::size_t visibleLines() const;
    void keepCaretInView();
    void placeCaret();
    void paint(HDC dc);
    void applyFont(HFONT font);
    void paintBorder(HRGN region);

    HWND m_window;
    std::wstring m_text;
    std::size_t m_anchor = 0;
    std::size_t m_caret = 0;
    int m_goalX = -1;  // where Up and Down aim, kept over lines shorter than it

    struct Undo {
        std::size_t at = 0;
        std::size_t inserted = 0;
        std::wstring removed;
        bool possible = false;
    } m_undo;

    HFONT m_font = nullptr;
    int m_lineHeight = 16;
    std::vector<int> m_widths;  // per UTF-16 unit, -1 until measured once
    std::vector<std::size_t> m_lines;
    std::size_t m_top = 0;  // the first line shown
    int m_leftMargin = 1;
    int m_rightMargin = 1;
    bool m_focused = false;
    bool m_dragging = false;
    HTHEME m_theme = nullptr;  // the system EDIT box's look, while visual styles are on
};

// A screen's device context with the box's font, made only when a width is not known yet.
class MeasuringDc {
public:
    explicit MeasuringDc(HFONT font) : m_font(font) {}
    ~MeasuringDc()
    {
        if (m_dc) {
            SelectObject(m_dc, m_previous);
            DeleteDC(m_dc);
        }
    }
    MeasuringDc(const MeasuringDc&) = delete;
    MeasuringDc& operator=(const MeasuringDc&) = delete;

    int width(wchar_t c)
    {
        if (!m_dc) {
            m_dc = CreateCompatibleDC(nullptr);
            m_previous = SelectObject(m_dc, m_font ? m_font : GetStockObject(SYSTEM_FONT));
        }
        // The advance, without the overhang that a synthesised bold face adds to one
        // character's extent once: two of it less one.
        const wchar_t pair[] = {c, c};
        SIZE one{};
        SIZE two{};
        GetTextExtentPoint32W(m_dc, pair, 1, &one);
        GetTextExtentPoint32W(m_dc, pair, 2, &two);
        const LONG width = two.cx - one.cx;
        return std::max(1, static_cast<int>(width));  // every character takes room, so lines end
    }

private:
    HFONT m_font;
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
};

int InputBox::widthOf(wchar_t c)
{
    int& width = m_widths[static_cast<std::size_t>(c)];
    if (width < 0)
        width = MeasuringDc(m_font).width(c);
    return width;
}

RECT InputBox::textRect() const
{
    RECT r;
    GetClientRect(m_window, &r);
    r.left += m_leftMargin;
    r.right = std::max(r.left + 1, r.right - m_rightMargin);
    return r;
}

std::size_t InputBox::visibleLines() const
{
    const RECT r = textRect();
    return static_cast<std::size_t>(std::max(1L, (r.bottom - r.top) / m_lineHeight));
}

void InputBox::layoutFrom(std::size_t line)
{
    line = std::min(line, m_lines.size() - 1);
    m_lines.resize(line + 1);
    const RECT r = textRect();
    const int room = r.right - r.left;
    const bool anywhere = m_text.size() > kWrapAnywherePast;
    const std::size_t n = m_text.size();
    std::size_t start = m_lines.back();
    std::size_t afterBlank = 0;  // just past the last blank of the line, 0 for none
    int x = 0;
    // Each character is measured once, but for a word carried to the next line whole.
    for (std::size_t i = start; i < n;) {
        if (isBreak(m_text, i)) {
            i += 2;
            m_lines.push_back(i);
            start = i;
            afterBlank = 0;
            x = 0;
            continue;
        }
        const wchar_t c = m_text[i];
        const int width = widthOf(c);
        // A blank may hang past the edge while lines break at words; past the length that
        // wraps anywhere it wraps too, so that no line on screen is longer than the box.
        if (x + width > room && i > start && (anywhere || c != L' ')) {
            const std::size_t at = !anywhere && afterBlank > start ? afterBlank : i;
            m_lines.push_back(at);
            start = i = at;
            afterBlank = 0;
            x = 0;
            continue;
        }
        x += width;
        if (c == L' ')
            afterBlank = i + 1;
        ++i;
    }
}

std::size_t InputBox::lineOf(std::size_t position) const
{
    const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), position);
    return static_cast<std::size_t>(after - m_lines.begin()) - 1;
}

std::size_t InputBox::lineEnd(std::size_t line) const
{
    if (line + 1 >= m_lines.size())
        return m_text.size();
    const std::size_t next = m_lines[line + 1];
    return next >= 2 && isBreak(m_text, next - 2) ? next - 2 : next;
}

int InputBox::xOf(std::size_t position)
{
    int x = 0;
    for (std::size_t i = m_lines[lineOf(position)]; i < position; ++i)
        x += widthOf(m_text[i]);
    return x;
}

std::size_t InputBox::positionAt(std::size_t line, int x)
{
    line = std::min(line, m_lines.size() - 1);
    const std::size_t end = lineEnd(line);
    const bool wrapped = line + 1 < m_lines.size() && end == m_lines[line + 1];
    std::size_t i = m_lines[line];
    int left = 0;
    for (; i < end; ++i) {
        const int width = widthOf(m_text[i]);
        if (x < left + width / 2)
            return i;
        left += width;
    }
    // The start of the next line is shown there, not here: stop before the last character.
    return wrapped && i > m_lines[line] ? i - 1 : i;
}

std::size_t InputBox::positionAtPoint(int x, int y)
{
    const RECT r = textRect();
    const long row = y < r.top ? -1 : (y - r.top) / m_lineHeight;
    const long line = static_cast<long>(m_top) + row;
    return positionAt(static_cast<std::size_t>(std::max(0L, line)), x - r.left);
}

void InputBox::keepCaretInView()
{
    const std::size_t line = lineOf(m_caret);
    const std::size_t shown = visibleLines();
    if (line < m_top)
        m_top = line;
    else if (line >= m_top + shown)
        m_top = line - shown + 1;
    m_top = std::min(m_top, m_lines.size() - 1);
}

void InputBox::placeCaret()
{
    if (!m_focused)
        return;
    const RECT r = textRect();
    const std::size_t line = lineOf(m_caret);
    const long row = static_cast<long>(line) - static_cast<long>(m_top);
    SetCaretPos(r.left + xOf(m_caret), r.top + static_cast<int>(row) * m_lineHeight);
}

void InputBox::select(std::size_t anchor, std::size_t caret)
{
    m_anchor = std::min(anchor, m_text.size());
    m_caret = std::min(caret, m_text.size());
    keepCaretInView();
    InvalidateRect(m_window, nullptr, FALSE);
    placeCaret();
}

bool InputBox::replace(std::size_t at, std::size_t count, std::wstring_view with, bool notify, bool undoable)
{
    at = std::min(at, m_text.size());
    count = std::min(count, m_text.size() - at);
    if (count == 0 && with.empty())
        return false;
    if (undoable) {
        m_undo.at = at;
        m_undo.inserted = with.size();
        m_undo.removed.assign(m_text, at, count);
        m_undo.possible = true;
    }
    const std::size_t line = lineOf(at);
    const bool wrapChanged =
        (m_text.size() > kWrapAnywherePast) != (m_text.size() - count + with.size() > kWrapAnywherePast);
    m_text.replace(at, count, with);
    // Lines that end before the one with the change keep their breaks; the one before it may
    // take up the start of a shortened word.
    layoutFrom(wrapChanged || line == 0 ? 0 : line - 1);
    m_goalX = -1;
    select(at + with.size(), at + with.size());
    if (notify) {
        const HWND parent = GetParent(m_window);
        const auto id = static_cast<WORD>(GetDlgCtrlID(m_window));
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, EN_UPDATE), reinterpret_cast<LPARAM>(m_window));
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(m_window));
    }
    return true;
}

void InputBox::setText(std::wstring_view text)
{
    m_text.assign(text);
    m_undo = {};
    m_top = 0;
    layoutFrom(0);
    select(0, 0);
}

// One step back, as an EDIT box has: undoing again brings the change back.
void InputBox::undo()
{
    if (!m_undo.possible)
        return;
    const Undo last = m_undo;
    replace(last.at, last.inserted, last.removed, true);
    select(last.at, last.at + last.removed.size());
}

void InputBox::copy()
{
    if (selStart() == selEnd() || !OpenClipboard(m_window))
        return;
    const std::size_t count = selEnd() - selStart();
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (count + 1) * sizeof(wchar_t))) {
        auto* copy = static_cast<wchar_t*>(GlobalLock(memory));
        std::memcpy(copy, m_text.data() + selStart(), count * sizeof(wchar_t));
        copy[count] = L'\0';
        GlobalUnlock(memory);
        if (!SetClipboardData(CF_UNICODETEXT, memory))
            GlobalFree(memory);
    }
    CloseClipboard();
}

void InputBox::paste()
{
    if (!OpenClipboard(m_window))
        return;
    std::wstring text;
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* data = static_cast<const wchar_t*>(GlobalLock(memory))) {
            text.assign(data, wcsnlen(data, GlobalSize(memory) / sizeof(wchar_t)));
            GlobalUnlock(memory);
        }
    }
    CloseClipboard();
    replaceSelection(text);
}

void InputBox::backspace()
{
    if (selStart() != selEnd()) {
        replaceSelection({});
    } else if (m_caret > 0) {
        const std::size_t count = unitsBefore(m_text, m_caret);
        replace(m_caret - count, count, {}, true);
    }
}

void InputBox::deleteForward()
{
    if (selStart() != selEnd())
        replaceSelection({});
    else if (m_caret < m_text.size())
        replace(m_caret, unitsAfter(m_text, m_caret), {}, true);
}

void InputBox::key(WPARAM key)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const std::size_t line = lineOf(m_caret);
    const auto upOrDown = [&](long lines) {
        if (m_goalX < 0)
            m_goalX = xOf(m_caret);
        const long target =
            std::clamp(static_cast<long>(line) + lines, 0L, static_cast<long>(m_lines.size()) - 1);
        const int goal = m_goalX;
        moveCaret(positionAt(static_cast<std::size_t>(target), goal), shift);
        m_goalX = goal;
    };
    switch (key) {
    case VK_LEFT:
        if (selStart() != selEnd() && !shift)
            moveCaret(selStart(), false);
        else if (m_caret > 0)
            moveCaret(m_caret - unitsBefore(m_text, m_caret), shift);
        break;
    case VK_RIGHT:
        if (selStart() != selEnd() && !shift)
            moveCaret(selEnd(), false);
        else if (m_caret < m_text.size())
            moveCaret(m_caret + unitsAfter(m_text, m_caret), shift);
        break;
    case VK_UP:
        upOrDown(-1);
        break;
    case VK_DOWN:
        upOrDown(1);
        break;
    case VK_PRIOR:
        upOrDown(-static_cast<long>(visibleLines()));
        break;
    case VK_NEXT:
        upOrDown(static_cast<long>(visibleLines()));
        break;
    case VK_HOME:
        moveCaret(control ? 0 : m_lines[line], shift);
        break;
    case VK_END:
        moveCaret(control ? m_text.size() : lineEnd(line), shift);
        break;
    case VK_DELETE:
        if (shift) {
            copy();
            replaceSelection({});
        } else {
            deleteForward();
        }
        break;
    case VK_INSERT:
        if (control)
            copy();
        else if (shift)
            paste();
        break;
    default:
        return;
    }
    if (key != VK_UP && key != VK_DOWN && key != VK_PRIOR && key != VK_NEXT)
        m_goalX = -1;
}

void InputBox::character(wchar_t c)
{
    switch (c) {
    case 0x01:  // Ctrl+A
        select(0, m_text.size());
        break;
    case 0x03:  // Ctrl+C
        copy();
        break;
    case 0x16:  // Ctrl+V
        paste();
        break;
    case 0x18:  // Ctrl+X
        copy();
        replaceSelection({});
        break;
    case 0x1a:  // Ctrl+Z
        undo();
        break;
    case L'\b':
        backspace();
        break;
    case L'\r':
        replaceSelection(L"\r\n");
        break;
    default:
        if (c >= L' ' && c != 0x7f)
            replaceSelection(std::wstring_view(&c, 1));
        break;
    }
}

void InputBox::contextMenu(LPARAM at)
{
    POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (at == -1) {  // from the keyboard: at the caret
        if (!GetCaretPos(&p))
            p = {0, 0};
        p.y += m_lineHeight;
        ClientToScreen(m_window, &p);
    }
    SetFocus(m_window);
    const bool selected = selStart() != selEnd();
    const bool pastable = IsClipboardFormatAvailable(CF_UNICODETEXT) != 0;
    HMENU menu = CreatePopupMenu();
    const auto item = [&](UINT id, const wchar_t* text, bool enabled) {
        AppendMenuW(menu, enabled ? MF_STRING : MF_STRING | MF_GRAYED, id, text);
    };
    item(kUndo, L"&Undo", m_undo.possible);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(kCut, L"Cu&t", selected);
    item(kCopy, L"&Copy", selected);
    item(kPaste, L"&Paste", pastable);
    item(kDelete, L"&Delete", selected);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(kSelectAll, L"Select &All", selStart() != 0 || selEnd() != m_text.size());
    const auto chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, p.x, p.y, 0, m_window, nullptr));
    DestroyMenu(menu);
    switch (chosen) {
    case kUndo:
        undo();
        break;
    case kCut:
        copy();
        replaceSelection({});
        break;
    case kCopy:
        copy();
        break;
    case kPaste:
        paste();
        break;
    case kDelete:
        replaceSelection({});
        break;
    case kSelectAll:
        select(0, m_text.size());
        break;
    default:
        break;
    }
}

void InputBox::paint(HDC dc)
{
    RECT client;
    GetClientRect(m_window, &client);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF back = GetSysColor(COLOR_WINDOW);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ previous = SelectObject(dc, m_font ? m_font : GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, OPAQUE);
    const RECT r = textRect();
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    const std::size_t from = selStart();
    const std::size_t to = m_focused ? selEnd() : from;  // the selection shows while focused
    std::vector<int> advances;
    const std::size_t last = std::min(m_lines.size(), m_top + visibleLines() + 1);
    for (std::size_t line = m_top; line < last; ++line) {
        const std::size_t start = m_lines[line];
        const std::size_t end = lineEnd(line);
        const int y = r.top + static_cast<int>(line - m_top) * m_lineHeight;
        advances.clear();
        for (std::size_t i = start; i < end; ++i)
            advances.push_back(widthOf(m_text[i]));
        // Three runs: before, inside and after the selection, each drawn with the widths the
        // layout used, so that the caret and the mouse agree with the ink.
        int x = r.left;
        const std::size_t cuts[] = {start, std::clamp(from, start, end), std::clamp(to, start, end), end};
        for (int run = 0; run < 3; ++run) {
            const std::size_t a = cuts[run];
            const std::size_t b = cuts[run + 1];
            if (a == b)
                continue;
            const bool inside = run == 1;
            SetTextColor(dc, inside ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
            SetBkColor(dc, inside ? GetSysColor(COLOR_HIGHLIGHT) : back);
            ExtTextOutW(dc, x, y, 0, nullptr, m_text.data() + a, static_cast<UINT>(b - a),
                        advances.data() + (a - start));
            for (std::size_t i = a; i < b; ++i)
                x += advances[i - start];
        }
    }
    SelectObject(dc, previous);
}

// The border of a themed EDIT box, the same part and state; the system's own sunken edge when
// visual styles are off.
void InputBox::paintBorder(HRGN region)
{
    if (!m_theme || !(GetWindowLongPtrW(m_window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) {
        DefWindowProcW(m_window, WM_NCPAINT, reinterpret_cast<WPARAM>(region), 0);
        return;
    }
    // The window's rectangle and the client area inside it, both from the window's corner.
    RECT window;
    GetWindowRect(m_window, &window);
    RECT client;
    GetClientRect(m_window, &client);
    MapWindowPoints(m_window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -window.left, -window.top);
    RECT r = window;
    OffsetRect(&r, -window.left, -window.top);
    HDC dc = GetWindowDC(m_window);
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    const int state = !IsWindowEnabled(m_window) ? ETS_DISABLED : m_focused ? ETS_FOCUSED : ETS_NORMAL;
    if (IsThemeBackgroundPartiallyTransparent(m_theme, EP_EDITTEXT, state))
        DrawThemeParentBackground(m_window, dc, &r);
    DrawThemeBackground(m_theme, dc, EP_EDITTEXT, state, &r, nullptr);
    ReleaseDC(m_window, dc);
}

void InputBox::applyFont(HFONT font)
{
    m_font = font;
    std::fill(m_widths.begin(), m_widths.end(), -1);
    HDC dc = GetDC(m_window);
    HGDIOBJ previous = SelectObject(dc, m_font ? m_font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(m_window, dc);
    m_lineHeight = std::max(1, static_cast<int>(metrics.tmHeight));
    layoutFrom(0);
    if (m_focused) {
        CreateCaret(m_window, nullptr, 1, m_lineHeight);
        ShowCaret(m_window);
    }
    select(m_anchor, m_caret);
}

LRESULT InputBox::handle(UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_CREATE: {
        const auto* created = reinterpret_cast<const CREATESTRUCTW*>(l);
        if (created->lpszName && !IS_INTRESOURCE(created->lpszName))
            setText(created->lpszName);
        m_theme = OpenThemeData(m_window, L"Edit");
        return 0;
    }
    case WM_THEMECHANGED:
        CloseThemeData(m_theme);
        m_theme = OpenThemeData(m_window, L"Edit");
        RedrawWindow(m_window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return 0;
    case WM_NCPAINT:
        paintBorder(reinterpret_cast<HRGN>(w));
        return 0;
    case WM_DESTROY:
        CloseThemeData(m_theme);
        m_theme = nullptr;
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTALLKEYS;
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(m_text.size());
    case WM_GETTEXT: {
        if (w == 0 || l == 0)
            return 0;
        const std::size_t count = std::min(m_text.size(), static_cast<std::size_t>(w) - 1);
        auto* out = reinterpret_cast<wchar_t*>(l);
        std::memcpy(out, m_text.data(), count * sizeof(wchar_t));
        out[count] = L'\0';
        return static_cast<LRESULT>(count);
    }
    case WM_SETTEXT:
        setText(l ? reinterpret_cast<const wchar_t*>(l) : L"");
        return TRUE;
    case EM_GETSEL: {
        const auto start = static_cast<DWORD>(selStart());
        const auto end = static_cast<DWORD>(selEnd());
        if (w)
            *reinterpret_cast<DWORD*>(w) = start;
        if (l)
            *reinterpret_cast<DWORD*>(l) = end;
        // As an EDIT box: -1 where a position does not fit a word.
        return start > 0xffff || end > 0xffff ? -1 : static_cast<LRESULT>(MAKELONG(start, end));
    }
    case EM_SETSEL: {
        const auto start = static_cast<INT_PTR>(w);
        const auto end = static_cast<INT_PTR>(l);
        if (start < 0) {
            select(m_caret, m_caret);
        } else {
            const std::size_t n = m_text.size();
            select(static_cast<std::size_t>(start), end < 0 ? n : static_cast<std::size_t>(end));
        }
        m_goalX = -1;
        return 0;
    }
    case EM_REPLACESEL: {
        const auto* text = reinterpret_cast<const wchar_t*>(l);
        const std::wstring_view with = text ? std::wstring_view(text) : std::wstring_view();
        replace(selStart(), selEnd() - selStart(), with, true, w != 0);
        return 0;
    }
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(m_lines.size());
    case EM_LINEFROMCHAR:
        return static_cast<LRESULT>(
            lineOf(static_cast<INT_PTR>(w) < 0 ? m_caret : std::min<std::size_t>(w, m_text.size())));
    case EM_LINEINDEX: {
        const std::size_t line = static_cast<INT_PTR>(w) < 0 ? lineOf(m_caret) : static_cast<std::size_t>(w);
        return line < m_lines.size() ? static_cast<LRESULT>(m_lines[line]) : -1;
    }
    case EM_GETFIRSTVISIBLELINE:
        return static_cast<LRESULT>(m_top);
    case EM_GETRECT:
        if (l)
            *reinterpret_cast<RECT*>(l) = textRect();
        return 0;
    case EM_SETMARGINS:
        if (w & EC_LEFTMARGIN)
            m_leftMargin = LOWORD(l);
        if (w & EC_RIGHTMARGIN)
            m_rightMargin = HIWORD(l);
        layoutFrom(0);
        select(m_anchor, m_caret);
        return 0;
    case EM_SETLIMITTEXT:
        return 0;  // no limit of its own
    case EM_CANUNDO:
        return m_undo.possible ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO:
        undo();
        return TRUE;
    case EM_EMPTYUNDOBUFFER:
        m_undo = {};
        return 0;
    case WM_CUT:
        copy();
        replaceSelection({});
        return 0;
    case WM_COPY:
        copy();
        return 0;
    case WM_PASTE:
        paste();
        return 0;
    case WM_CLEAR:
        replaceSelection({});
        return 0;
    case WM_SETFONT:
        applyFont(reinterpret_cast<HFONT>(w));
        if (LOWORD(l))
            InvalidateRect(m_window, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_SIZE:
        layoutFrom(0);
        select(m_anchor, m_caret);
        return 0;
    case WM_CHAR:
        character(static_cast<wchar_t>(w));
        return 0;
    case WM_KEYDOWN:
        key(w);
        return 0;
    case WM_SYSKEYDOWN:
        if (w == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
            contextMenu(-1);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        m_focused = true;
        CreateCaret(m_window, nullptr, 1, m_lineHeight);
        placeCaret();
        ShowCaret(m_window);
        RedrawWindow(m_window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        SendMessageW(GetParent(m_window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_window), EN_SETFOCUS),
                     reinterpret_cast<LPARAM>(m_window));
        return 0;
    case WM_KILLFOCUS:
        m_focused = false;
        DestroyCaret();
        RedrawWindow(m_window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        SendMessageW(GetParent(m_window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_window), EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(m_window));
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(m_window);
        const std::size_t at = positionAtPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        moveCaret(at, (w & MK_SHIFT) != 0);
        m_goalX = -1;
        m_dragging = true;
        SetCapture(m_window);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        // The word under the pointer: the run of characters that are not blanks or breaks.
        const std::size_t at = positionAtPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        const auto inWord = [&](std::size_t i) {
            const wchar_t c = m_text[i];
            return c != L' ' && c != L'\r' && c != L'\n' && c != L'\t';
        };
        std::size_t start = at;
        std::size_t end = at;
        while (start > 0 && inWord(start - 1))
            --start;
        while (end < m_text.size() && inWord(end))
            ++end;
        select(start, end);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_dragging)
            moveCaret(positionAtPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)), true);
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (m_dragging) {
            m_dragging = false;
            if (message == WM_LBUTTONUP)
                ReleaseCapture();
        }
        return 0;
    case WM_MOUSEWHEEL: {
        const int notches = GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA;
        const long top =
            std::clamp(static_cast<long>(m_top) - 3L * notches, 0L, static_cast<long>(m_lines.size()) - 1);
        m_top = static_cast<std::size_t>(top);
        InvalidateRect(m_window, nullptr, FALSE);
        placeCaret();
        return 0;
    }
    case WM_CONTEXTMENU:
        contextMenu(l);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT fills the whole box
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_window, &ps);
        paint(dc);
        EndPaint(m_window, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(m_window, message, w, l);
}

LRESULT CALLBACK boxProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    auto* box = reinterpret_cast<InputBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        box = new (std::nothrow) InputBox(window);
        if (!box)
            return FALSE;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(box));
    } else if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete box;
        return DefWindowProcW(window, message, w, l);
    }
    if (!box)
        return DefWindowProcW(window, message, w, l);
    if (message == WM_NCCREATE)
        return DefWindowProcW(window, message, w, l);
    try {
        return box->handle(message, w, l);
    } catch (const std::exception&) {
        return 0;  // a text too long for memory is not taken; the box keeps the one it had
    }
}

}  // namespace

HWND createInputBox(HWND parent, HINSTANCE instance, int id, DWORD style, DWORD exStyle)
{
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    if (!GetClassInfoExW(instance, kClass, &type)) {
        type.style = CS_DBLCLKS;
        type.lpfnWndProc = boxProcedure;
        type.hInstance = instance;
        type.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
        type.lpszClassName = kClass;
        RegisterClassExW(&type);
    }
    return CreateWindowExW(exStyle, kClass, L"", style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

}  // namespace orvella::win32
