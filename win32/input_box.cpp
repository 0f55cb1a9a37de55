#include "win32/input_box.h"

#include <uxtheme.h>
#include <vssym32.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textbox/text_model.h"
#include "win32/box_menu.h"

namespace orvella::win32 {
namespace {

using textbox::Move;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the Windows API's text is UTF-16, as the model's");

constexpr wchar_t kClass[] = L"OrvellaInputBox";

enum MenuCommand : UINT { kUndo = 1, kCut, kCopy, kPaste, kDelete, kSelectAll };

// The keys that move the caret or delete, alone and with Ctrl, as an EDIT box has them: a move
// (Shift extends the selection), or a delete of the selection, else of what lies between the
// caret and where the move would take it. Backspace alone comes as the character 8, as an EDIT
// box takes it. An EDIT box has no Ctrl+Backspace (its WM_CHAR 127 puts a box character in on
// Windows); it deletes the word before the caret as edit boxes with autocompletion do.
enum class KeyDoes { Move, Erase };
struct KeyMove {
    WPARAM key;
    KeyDoes does;
    std::optional<Move> plain;
    Move withControl;
};
constexpr KeyMove kKeyMoves[] = {
    {VK_LEFT, KeyDoes::Move, Move::Left, Move::WordLeft},
    {VK_RIGHT, KeyDoes::Move, Move::Right, Move::WordRight},
    {VK_UP, KeyDoes::Move, Move::Up, Move::Up},
    {VK_DOWN, KeyDoes::Move, Move::Down, Move::Down},
    {VK_PRIOR, KeyDoes::Move, Move::PageUp, Move::PageUp},
    {VK_NEXT, KeyDoes::Move, Move::PageDown, Move::PageDown},
    {VK_HOME, KeyDoes::Move, Move::LineStart, Move::TextStart},
    {VK_END, KeyDoes::Move, Move::LineEnd, Move::TextEnd},
    {VK_BACK, KeyDoes::Erase, std::nullopt, Move::WordLeft},
    {VK_DELETE, KeyDoes::Erase, Move::Right, Move::WordRight},
};

std::u16string fromWide(const wchar_t* text, std::size_t count)
{
    return {text, text + count};
}

void copyWide(std::u16string_view text, wchar_t* to)
{
    std::copy(text.begin(), text.end(), to);
}

// The window, its messages, painting, the caret, the clipboard and the context menu; the text,
// its lines, the selection, the moves and undo are the model's.
class InputBox {
public:
    explicit InputBox(HWND window);

    LRESULT handle(UINT message, WPARAM w, LPARAM l);

private:
    // The messages by concern; each answers those it takes, and nullopt for the others.
    std::optional<LRESULT> textMessage(UINT message, WPARAM w, LPARAM l);
    std::optional<LRESULT> editMessage(UINT message, WPARAM w, LPARAM l);
    std::optional<LRESULT> mouseMessage(UINT message, WPARAM w, LPARAM l);
    std::optional<LRESULT> windowMessage(UINT message, WPARAM w, LPARAM l);

    LRESULT getText(std::size_t size, wchar_t* out) const;
    LRESULT getSelection(DWORD* start, DWORD* end) const;
    // EM_POSFROMCHAR: where the unit at `position` is drawn, its top left in the client area;
    // -1 for a position past the last unit, as in a multi-line EDIT box.
    LRESULT positionOf(std::size_t position);
    void setSelection(INT_PTR start, INT_PTR end);
    void setMargins(WPARAM which, LPARAM margins);

    // After a change of the text: painted, and the parent told (EN_UPDATE, EN_CHANGE).
    void edited(bool changed);
    // After a change of the selection or of the first line shown.
    void shown();
    void notifyParent(WORD code);
    void updateView();
    void undo();
    void copy();
    void cut();
    void paste();
    void key(WPARAM key);
    void character(wchar_t c);
    void contextMenu(LPARAM at);
    void focus(bool focused);
    void press(WPARAM buttons, LPARAM at);
    void selectWordAt(LPARAM at);
    void wheel(WPARAM w);

    [[nodiscard]] RECT textRect() const;
    [[nodiscard]] std::size_t positionAtPoint(LPARAM at);
    void placeCaret();
    void paint(HDC dc);
    void applyFont(HFONT font);
    void paintBorder(HRGN region);

    HWND m_window;
    textbox::TextModel m_model;
    HFONT m_font = nullptr;
    int m_lineHeight = 16;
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
        return static_cast<int>(two.cx - one.cx);
    }

private:
    HFONT m_font;
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
};

InputBox::InputBox(HWND window)
    : m_window(window),
      m_model([this](char16_t unit) { return MeasuringDc(m_font).width(static_cast<wchar_t>(unit)); })
{
}

RECT InputBox::textRect() const
{
    RECT r;
    GetClientRect(m_window, &r);
    r.left += m_leftMargin;
    r.right = std::max(r.left + 1, r.right - m_rightMargin);
    return r;
}

// The model's width and lines from the client area, the margins and the font.
void InputBox::updateView()
{
    const RECT r = textRect();
    const long rows = std::max(1L, (r.bottom - r.top) / m_lineHeight);
    m_model.setView(r.right - r.left, static_cast<std::size_t>(rows));
}

std::size_t InputBox::positionAtPoint(LPARAM at)
{
    const RECT r = textRect();
    const int y = GET_Y_LPARAM(at);
    const long row = y < r.top ? -1 : (y - r.top) / m_lineHeight;
    const long line = static_cast<long>(m_model.top()) + row;
    return m_model.positionAt(static_cast<std::size_t>(std::max(0L, line)), GET_X_LPARAM(at) - r.left);
}

void InputBox::placeCaret()
{
    if (!m_focused)
        return;
    const RECT r = textRect();
    const std::size_t caret = m_model.caret();
    const long row = static_cast<long>(m_model.lineOf(caret)) - static_cast<long>(m_model.top());
    SetCaretPos(r.left + m_model.xOf(caret), r.top + static_cast<int>(row) * m_lineHeight);
}

void InputBox::shown()
{
    InvalidateRect(m_window, nullptr, FALSE);
    placeCaret();
}

void InputBox::edited(bool changed)
{
    if (!changed)
        return;
    shown();
    notifyParent(EN_UPDATE);
    notifyParent(EN_CHANGE);
}

void InputBox::notifyParent(WORD code)
{
    SendMessageW(GetParent(m_window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_window), code),
                 reinterpret_cast<LPARAM>(m_window));
}

// One step back, as an EDIT box has: undoing again brings the change back.
void InputBox::undo()
{
    if (!m_model.canUndo())
        return;
    if (m_model.undo())
        edited(true);
    else
        shown();  // the step no longer fits the text: its place is selected all the same
}

void InputBox::copy()
{
    const std::size_t start = m_model.selectionStart();
    const std::size_t count = m_model.selectionEnd() - start;
    if (count == 0 || !OpenClipboard(m_window))
        return;
    EmptyClipboard();
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (count + 1) * sizeof(wchar_t))) {
        auto* copy = static_cast<wchar_t*>(GlobalLock(memory));
        copyWide(std::u16string_view(m_model.text()).substr(start, count), copy);
        copy[count] = L'\0';
        GlobalUnlock(memory);
        if (!SetClipboardData(CF_UNICODETEXT, memory))
            GlobalFree(memory);
    }
    CloseClipboard();
}

void InputBox::cut()
{
    copy();
    edited(m_model.replaceSelection({}));
}

void InputBox::paste()
{
    if (!OpenClipboard(m_window))
        return;
    std::u16string text;
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* data = static_cast<const wchar_t*>(GlobalLock(memory))) {
            text = fromWide(data, wcsnlen(data, GlobalSize(memory) / sizeof(wchar_t)));
            GlobalUnlock(memory);
        }
    }
    CloseClipboard();
    edited(m_model.replaceSelection(text));
    notifyParent(EN_AFTER_PASTE);
}

void InputBox::key(WPARAM key)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const auto* row = std::find_if(std::begin(kKeyMoves), std::end(kKeyMoves),
                                   [key](const KeyMove& candidate) { return candidate.key == key; });
    if (row != std::end(kKeyMoves) && row->does == KeyDoes::Move) {
        m_model.move(control ? row->withControl : *row->plain, shift);
        shown();
        return;
    }
    if (key == VK_DELETE && shift) {
        // As an EDIT box: Shift+Delete cuts the selection, and without one takes the unit
        // before the caret; with Ctrl too it does nothing.
        if (control)
            return;
        if (m_model.hasSelection())
            cut();
        else
            edited(m_model.erase(Move::Left));
    } else if (row != std::end(kKeyMoves)) {
        const std::optional<Move> towards = control ? row->withControl : row->plain;
        if (!towards)
            return;
        edited(m_model.erase(*towards));
    } else if (key == VK_INSERT && control) {
        copy();
    } else if (key == VK_INSERT && shift) {
        paste();
    } else if (key != VK_INSERT) {
        return;
    }
    m_model.forgetColumn();
}

void InputBox::character(wchar_t c)
{
    switch (c) {
    case 0x01:  // Ctrl+A
        m_model.selectAll();
        shown();
        break;
    case 0x03:  // Ctrl+C
        copy();
        break;
    case 0x16:  // Ctrl+V
        paste();
        break;
    case 0x18:  // Ctrl+X
        cut();
        break;
    case 0x1a:  // Ctrl+Z
        undo();
        break;
    case L'\b':
        if (GetKeyState(VK_CONTROL) >= 0)  // Ctrl+H is no Backspace to an EDIT box
            edited(m_model.erase(Move::Left));
        break;
    case L'\r':
        edited(m_model.replaceSelection(u"\r\n"));
        break;
    default:
        if (c >= L' ' && c != 0x7f) {
            const auto unit = static_cast<char16_t>(c);
            edited(m_model.replaceSelection(std::u16string_view(&unit, 1)));
        }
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
    const bool selected = m_model.hasSelection();
    const bool pastable = IsClipboardFormatAvailable(CF_UNICODETEXT) != 0;
    HMENU menu = CreatePopupMenu();
    const auto item = [&](UINT id, const wchar_t* text, bool enabled) {
        AppendMenuW(menu, enabled ? MF_STRING : MF_STRING | MF_GRAYED, id, text);
    };
    item(kUndo, L"&Undo", m_model.canUndo());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(kCut, L"Cu&t", selected);
    item(kCopy, L"&Copy", selected);
    item(kPaste, L"&Paste", pastable);
    item(kDelete, L"&Delete", selected);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    item(kSelectAll, L"Select &All",
         m_model.selectionStart() != 0 || m_model.selectionEnd() != m_model.text().size());
    HWND parent = GetParent(m_window);
    SendMessageW(parent, kAppendWindowCommands, reinterpret_cast<WPARAM>(menu), 0);
    const auto chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, p.x, p.y, 0, m_window, nullptr));
    DestroyMenu(menu);
    if (chosen >= kFirstWindowCommand) {
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
        return;
    }
    switch (chosen) {
    case kUndo:
        undo();
        break;
    case kCut:
        cut();
        break;
    case kCopy:
        copy();
        break;
    case kPaste:
        paste();
        break;
    case kDelete:
        edited(m_model.replaceSelection({}));
        break;
    case kSelectAll:
        m_model.selectAll();
        shown();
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
    const std::size_t from = m_model.selectionStart();
    const std::size_t to = m_focused ? m_model.selectionEnd() : from;  // the selection shows while focused
    const std::u16string_view all = m_model.text();
    std::wstring units;
    std::vector<int> advances;
    const std::size_t top = m_model.top();
    const std::size_t last = std::min(m_model.lineCount(), top + m_model.rows() + 1);
    for (std::size_t line = top; line < last; ++line) {
        const std::size_t start = m_model.lineStart(line);
        const std::size_t end = m_model.lineEnd(line);
        const int y = r.top + static_cast<int>(line - top) * m_lineHeight;
        units.assign(all.begin() + static_cast<std::ptrdiff_t>(start),
                     all.begin() + static_cast<std::ptrdiff_t>(end));
        advances.clear();
        for (const wchar_t c : units)
            advances.push_back(m_model.width(static_cast<char16_t>(c)));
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
            ExtTextOutW(dc, x, y, 0, nullptr, units.data() + (a - start), static_cast<UINT>(b - a),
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
    m_model.forgetWidths();
    HDC dc = GetDC(m_window);
    HGDIOBJ previous = SelectObject(dc, m_font ? m_font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(m_window, dc);
    m_lineHeight = std::max(1, static_cast<int>(metrics.tmHeight));
    updateView();
    if (m_focused) {
        CreateCaret(m_window, nullptr, 1, m_lineHeight);
        ShowCaret(m_window);
    }
    shown();
}

LRESULT InputBox::getText(std::size_t size, wchar_t* out) const
{
    if (size == 0 || !out)
        return 0;
    const std::u16string_view text = std::u16string_view(m_model.text()).substr(0, size - 1);
    copyWide(text, out);
    out[text.size()] = L'\0';
    return static_cast<LRESULT>(text.size());
}

LRESULT InputBox::getSelection(DWORD* start, DWORD* end) const
{
    const auto from = static_cast<DWORD>(m_model.selectionStart());
    const auto to = static_cast<DWORD>(m_model.selectionEnd());
    if (start)
        *start = from;
    if (end)
        *end = to;
    // As an EDIT box: -1 where a position does not fit a word.
    return from > 0xffff || to > 0xffff ? -1 : static_cast<LRESULT>(MAKELONG(from, to));
}

LRESULT InputBox::positionOf(std::size_t position)
{
    if (position >= m_model.text().size())
        return -1;
    const RECT r = textRect();
    const long row = static_cast<long>(m_model.lineOf(position)) - static_cast<long>(m_model.top());
    const int x = r.left + m_model.xOf(position);
    const int y = r.top + static_cast<int>(row) * m_lineHeight;
    return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
}

// EM_SETSEL: a start below 0 takes the selection away, an end below 0 is the text's end.
void InputBox::setSelection(INT_PTR start, INT_PTR end)
{
    const std::size_t caret = m_model.caret();
    if (start < 0)
        m_model.select(caret, caret);
    else
        m_model.select(static_cast<std::size_t>(start),
                       end < 0 ? m_model.text().size() : static_cast<std::size_t>(end));
    shown();
}

void InputBox::setMargins(WPARAM which, LPARAM margins)
{
    if (which & EC_LEFTMARGIN)
        m_leftMargin = LOWORD(margins);
    if (which & EC_RIGHTMARGIN)
        m_rightMargin = HIWORD(margins);
    updateView();
    shown();
}

// The text, the selection and the lines, as the window and the system ask for them.
std::optional<LRESULT> InputBox::textMessage(UINT message, WPARAM w, LPARAM l)
{
    const auto position = [&] {
        return static_cast<INT_PTR>(w) < 0 ? m_model.caret()
                                           : std::min<std::size_t>(w, m_model.text().size());
    };
    switch (message) {
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(m_model.text().size());
    case WM_GETTEXT:
        return getText(static_cast<std::size_t>(w), reinterpret_cast<wchar_t*>(l));
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const wchar_t*>(l);
        m_model.setText(text ? fromWide(text, std::wcslen(text)) : std::u16string());
        shown();
        return TRUE;
    }
    case EM_GETSEL:
        return getSelection(reinterpret_cast<DWORD*>(w), reinterpret_cast<DWORD*>(l));
    case EM_SETSEL:
        setSelection(static_cast<INT_PTR>(w), static_cast<INT_PTR>(l));
        return 0;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(m_model.lineCount());
    case EM_LINEFROMCHAR:
        return static_cast<LRESULT>(m_model.lineOf(position()));
    case EM_LINEINDEX: {
        const std::size_t line = static_cast<INT_PTR>(w) < 0 ? m_model.lineOf(m_model.caret()) : w;
        return line < m_model.lineCount() ? static_cast<LRESULT>(m_model.lineStart(line)) : -1;
    }
    case EM_GETFIRSTVISIBLELINE:
        return static_cast<LRESULT>(m_model.top());
    case EM_POSFROMCHAR:
        return positionOf(static_cast<std::size_t>(w));
    case EM_GETRECT:
        if (l)
            *reinterpret_cast<RECT*>(l) = textRect();
        return 0;
    case EM_SETMARGINS:
        setMargins(w, l);
        return 0;
    case EM_SETLIMITTEXT:
        return 0;  // no limit of its own
    case EM_CANUNDO:
        return m_model.canUndo() ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
        m_model.forgetUndo();
        return 0;
    default:
        return std::nullopt;
    }
}

// What edits the text: undo, the clipboard's messages, typing and the keys.
std::optional<LRESULT> InputBox::editMessage(UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case EM_REPLACESEL: {
        const auto* text = reinterpret_cast<const wchar_t*>(l);
        const std::u16string with = text ? fromWide(text, std::wcslen(text)) : std::u16string();
        edited(m_model.replaceSelection(with, w ? textbox::History::Step : textbox::History::Untracked));
        return 0;
    }
    case EM_UNDO:
    case WM_UNDO:
        undo();
        return TRUE;
    case WM_CUT:
        cut();
        return 0;
    case WM_COPY:
        copy();
        return 0;
    case WM_PASTE:
        paste();
        return 0;
    case WM_CLEAR:
        edited(m_model.replaceSelection({}));
        return 0;
    case WM_CHAR:
        character(static_cast<wchar_t>(w));
        return 0;
    case WM_KEYDOWN:
        key(w);
        return 0;
    case WM_SYSKEYDOWN:
        if (w != VK_F10 || GetKeyState(VK_SHIFT) >= 0)
            return std::nullopt;
        contextMenu(-1);
        return 0;
    case WM_CONTEXTMENU:
        contextMenu(l);
        return 0;
    default:
        return std::nullopt;
    }
}

void InputBox::press(WPARAM buttons, LPARAM at)
{
    SetFocus(m_window);
    const std::size_t position = positionAtPoint(at);
    m_model.select((buttons & MK_SHIFT) ? m_model.anchor() : position, position);
    shown();
    m_dragging = true;
    SetCapture(m_window);
}

void InputBox::selectWordAt(LPARAM at)
{
    m_model.selectWordAt(positionAtPoint(at));
    shown();
}

void InputBox::wheel(WPARAM w)
{
    const int notches = GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA;
    m_model.scroll(-3L * notches);
    shown();
}

std::optional<LRESULT> InputBox::mouseMessage(UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        press(w, l);
        return 0;
    case WM_LBUTTONDBLCLK:
        selectWordAt(l);
        return 0;
    case WM_MOUSEMOVE:
        if (m_dragging) {
            m_model.extendTo(positionAtPoint(l));
            shown();
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (m_dragging) {
            m_dragging = false;
            if (message == WM_LBUTTONUP)
                ReleaseCapture();
        }
        return 0;
    case WM_MOUSEWHEEL:
        wheel(w);
        return 0;
    default:
        return std::nullopt;
    }
}

void InputBox::focus(bool focused)
{
    m_focused = focused;
    if (focused) {
        CreateCaret(m_window, nullptr, 1, m_lineHeight);
        placeCaret();
        ShowCaret(m_window);
    } else {
        DestroyCaret();
    }
    RedrawWindow(m_window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    notifyParent(focused ? EN_SETFOCUS : EN_KILLFOCUS);
}

// The window itself: its making and end, its look, its font, its size and the focus.
std::optional<LRESULT> InputBox::windowMessage(UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_CREATE: {
        const auto* created = reinterpret_cast<const CREATESTRUCTW*>(l);
        updateView();
        if (created->lpszName && !IS_INTRESOURCE(created->lpszName)) {
            m_model.setText(fromWide(created->lpszName, std::wcslen(created->lpszName)));
            shown();
        }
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
    case WM_SETFONT:
        applyFont(reinterpret_cast<HFONT>(w));
        if (LOWORD(l))
            InvalidateRect(m_window, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case WM_SIZE:
        updateView();
        shown();
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        focus(message == WM_SETFOCUS);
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
        return std::nullopt;
    }
}

LRESULT InputBox::handle(UINT message, WPARAM w, LPARAM l)
{
    for (const auto concern : {&InputBox::textMessage, &InputBox::editMessage, &InputBox::mouseMessage,
                               &InputBox::windowMessage}) {
        if (const std::optional<LRESULT> answer = (this->*concern)(message, w, l))
            return *answer;
    }
    return DefWindowProcW(m_window, message, w, l);
}

LRESULT CALLBACK boxProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    auto* box = reinterpret_cast<InputBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        try {
            box = new InputBox(window);
        } catch (const std::exception&) {
            return FALSE;  // no memory for the box: the window is not made
        }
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
