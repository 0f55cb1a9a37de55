/*
 * Runs the form's window: it builds the labels and boxes from the form's tables, feeds the input
 * box to the decoder and shows what comes back. A change in the input box arrives as EN_CHANGE and
 * goes through command to textChanged; the decoder then reads and writes the boxes through
 * Display, and showLimits turns the values into colours, tool tips and descriptions. A paste, or a
 * recent line put back, also goes through describePaste, which uses the result of the decoder's
 * last run. Tool tips, the focus tip, copying and painting work from the state these steps leave
 * in the members.
 */
#include "win32/form1_window.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <exception>

#include <commctrl.h>

#include "decoder/beacon_frame.h"
#include "form/copy_fields.h"
#include "form/paste_cue.h"
#include "text/wide_text.h"
#include "win32/box_accessible.h"
#include "win32/cut_marker.h"
#include "win32/input_box.h"
#include "win32/label_control.h"
#include "win32/limit_mark.h"

namespace orvella::win32 {
namespace {

using form::ControlId;
using form::Kind;

constexpr wchar_t kWindowClass[] = L"OrvellaForm1";
// Fixed single: a thin frame that does not resize, the system menu and the close button only.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// Creating the window and working out its size both use these two style constants, so a change of
// frame keeps the client area right.
constexpr DWORD kExStyle = 0;

// This is the Tab order and also the list that boxOf searches: a box missing from it would get no
// focus tip.
constexpr auto kFocusCycle = form::focusCycle();

// The table's texts are string literals, so their views end in a NUL.
const wchar_t* literal(std::u16string_view text)
{
    // wchar_t has 16 bits on Windows, as char16_t has, so the units can be read as they stand. The
    // view's length is lost: a view of part of a literal would run on to the literal's end.
    return reinterpret_cast<const wchar_t*>(text.data());
}

const form::FieldRow& row(ControlId id)
{
    // An index outside the table throws std::out_of_range; a negative one becomes a huge number in
    // the cast and throws too.
    return form::kFieldRows.at(static_cast<std::size_t>(id.index));
}

// Gives a control's place on the form in twips, independent of the DPI; applyDpi turns it into
// pixels. Lines have no rectangle, and the empty one they get here is not used, since applyDpi
// skips ids without a window.
form::TwipsRect rectOf(ControlId id)
{
    switch (id.kind) {
    case Kind::Label1:
        return form::nameRect(row(id));
    case Kind::Label2:
        return form::unitRect(row(id));
    case Kind::Text1:
        return form::boxRect(row(id));
    case Kind::Label3:
        return form::kLabel3.rect;
    case Kind::Label4:
        return form::kLabel4.rect;
    case Kind::Text2:
        return form::kText2.rect;
    case Kind::Text3:
        return form::kText3.rect;
    case Kind::Line:
        break;
    }
    return {};
}

// Child window identifiers, for tools that find controls by them.
int controlId(ControlId id)
{
    // The ranges lie 100 apart, so the slots cannot run into each other: index 7 gives 107 for its
    // box, 207 for its name and 307 for its unit. A new kind needs a range of its own, below
    // kFirstWindowCommand.
    switch (id.kind) {
    case Kind::Text1:
        return 100 + id.index;
    case Kind::Label1:
        return 200 + id.index;
    case Kind::Label2:
        return 300 + id.index;
    case Kind::Text2:
        return 10;
    case Kind::Text3:
        return 11;
    case Kind::Label3:
        return 12;
    case Kind::Label4:
        return 13;
    case Kind::Line:
        break;
    }
    return 0;
}

HFONT makeBoldFont(int dpi)
{
    LOGFONTW font{};
    // A negative height asks for the height of the characters without the internal leading, which
    // is what a point size means. There are 72 points to the inch: 8 points at 144 dpi would be 16
    // pixels, so -16.
    font.lfHeight = -static_cast<LONG>(std::lround(form::kBoldFont.pointSize * dpi / 72.0));
    font.lfWeight = form::kBoldFont.weight;
    font.lfCharSet = ANSI_CHARSET;
    // The structure starts zeroed and the last element is never written, so a long face name is
    // cut but still ends in a NUL.
    std::wcsncpy(font.lfFaceName, literal(form::kBoldFont.face), LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

// The system's default GUI font, scaled from the system's DPI to the window's.
HFONT makeRegularFont(int dpi)
{
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    // The sign survives the scaling, and with it the meaning of the height: -12 on a system at 96
    // dpi becomes -18 for a window at 144.
    font.lfHeight = MulDiv(font.lfHeight, dpi, static_cast<int>(GetDpiForSystem()));
    return CreateFontIndirectW(&font);
}

void registerWindowClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW type{};
    type.cbSize = sizeof(type);
    // A class name can be registered once in a process; a second Form1 finds the class here and
    // uses it.
    if (GetClassInfoExW(instance, kWindowClass, &type))
        return;
    type.lpfnWndProc = procedure;
    type.hInstance = instance;
    type.hIcon = static_cast<HICON>(LoadImageW(instance, L"IDI_ICON1", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    type.hIconSm = static_cast<HICON>(LoadImageW(
        instance, L"IDI_ICON1", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = nullptr;  // WM_ERASEBKGND paints it, in the colours of the moment
    type.lpszClassName = kWindowClass;
    RegisterClassExW(&type);
}

// The names that a screen reader gives the boxes: the label's words, one blank apart.
constexpr wchar_t kText2Name[] = L"Beacon line";

// Drops leading blanks and makes one of each run inside, as the form's labels may be padded for
// their layout: "  Temp   A" becomes "Temp A". A run at the end leaves one blank.
std::wstring spokenName(std::u16string_view label)
{
    std::wstring name;
    for (const char16_t c : label)
        if (c != u' ' || (!name.empty() && name.back() != L' '))
            name += static_cast<wchar_t>(c);
    return name;
}

// Takes a string rather than a view because SetWindowTextW reads up to a NUL. A NUL inside the
// text would end what the box shows, which is one reason why Display keeps its own copy.
void setText(HWND box, const std::u16string& text)
{
    SetWindowTextW(box, reinterpret_cast<const wchar_t*>(text.c_str()));
}

// The widest a tool tip grows before its text wraps, in pixels at the window's DPI.
int tipWidth(int dpi)
{
    return MulDiv(480, dpi, USER_DEFAULT_SCREEN_DPI);
}

// The tip is a popup owned by the form's window, so the system destroys it along with that window
// and the destructor need not. TTS_ALWAYSTIP lets it show while the window is inactive, and
// TTS_NOPREFIX keeps an ampersand in a text as it is.
HWND makeTipControl(HWND owner, HINSTANCE instance, int dpi)
{
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, nullptr);
    // Long texts, a file's name among them, wrap at a readable width.
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, tipWidth(dpi));
    return tip;
}

// A tool tip measures its text only as it shows (so Wine's do): a text changed while a tip
// shows would keep the old size and lose its end ("10.5 V" its "V"). The text is measured here
// as the control draws it, and the tip sized to the window that the control says it needs.
void fitShownTip(HWND tip, const std::wstring& text, int maxWidth)
{
    // A hidden tip needs no help, since it measures its text when it next shows.
    if (!IsWindowVisible(tip) || text.empty())
        return;
    HDC dc = GetDC(tip);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(tip, WM_GETFONT, 0, 0)));
    // DT_CALCRECT draws nothing: it wraps the text within maxWidth and sets the rectangle to the
    // space taken. The tip's own font has to be selected first, or the measure would be that of
    // another face.
    RECT r{0, 0, maxWidth, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | DT_EXTERNALLEADING);
    SelectObject(dc, previous);
    ReleaseDC(tip, dc);
    // Turns the text's rectangle into that of the whole tip window. Its left and top may become
    // negative, so the size below is taken as a difference of edges.
    if (!SendMessageW(tip, TTM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r))) {
        // Without the message: the control's margins and the two pixels it keeps on each side.
        RECT margin{};
        SendMessageW(tip, TTM_GETMARGIN, 0, reinterpret_cast<LPARAM>(&margin));
        r.right += 4 + margin.left + margin.right;
        r.bottom += 4 + margin.top + margin.bottom;
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(tip, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(tip, GWL_EXSTYLE)));
    }
    SetWindowPos(tip, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(tip, nullptr, TRUE);
}

std::wstring toolTipText(HWND tip, HWND owner, UINT_PTR id)
{
    // The buffer starts full of NULs, so a tool for which nothing is written gives an empty
    // string. Its size goes along as the WPARAM, which bounds what the control writes; a longer
    // text comes back cut.
    std::wstring text(4096, L'\0');
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = owner;
    tool.uId = id;
    tool.lpszText = text.data();
    SendMessageW(tip, TTM_GETTEXTW, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(&tool));
    text.resize(std::wcslen(text.c_str()));
    return text;
}

}  // namespace

// The decoder's four operations on the real boxes.
class Form1::Display final : public BeaconDisplay {
public:
    explicit Display(Form1& form) : m_form(form) {}

    // Gives a view into m_input that holds until the next call. When the length is wrong m_input
    // keeps the frame read before, so input() is the box's present text only if the decoder's
    // outcome was not NotAFrame; callers check that first.
    std::u16string_view text2() override
    {
        const int length = GetWindowTextLengthW(m_form.m_text2);
        // A text of another length is no frame, and the decoder rejects the empty text the
        // same way: a huge paste is not copied again on every keystroke.
        if (length != static_cast<int>(kFrameLength))
            return {};
        // One more than the text for the NUL that GetWindowTextW writes; afterwards the string is
        // cut back to the characters copied.
        m_input.resize(static_cast<std::size_t>(length) + 1);
        const int copied =
            GetWindowTextW(m_form.m_text2, reinterpret_cast<wchar_t*>(m_input.data()), length + 1);
        m_input.resize(static_cast<std::size_t>(copied));
        return m_input;
    }
    // The slot is filled before the box, so text1() gives back the decoder's exact text even where
    // the box shows it otherwise. An index outside the slots throws.
    void setText1(int index, std::u16string_view text) override
    {
        std::u16string& slot = m_slots.at(static_cast<std::size_t>(index));
        slot.assign(text);
        setText(m_form.Text1(index), slot);
    }
    // What was set, kept beside the box, so that it comes back exactly, whatever characters
    // the frame carried.
    std::u16string_view text1(int index) override { return m_slots.at(static_cast<std::size_t>(index)); }
    // The line the decoder last read, and the time last shown.
    [[nodiscard]] std::u16string_view input() const { return m_input; }
    [[nodiscard]] std::u16string_view time() const { return m_time; }
    void setText3(std::u16string_view text) override
    {
        m_time.assign(text);
        setText(m_form.m_text3, m_time);
    }

private:
    Form1& m_form;
    std::u16string m_input;                          // what text2() last gave out
    std::array<std::u16string, kSlotCount> m_slots;  // the texts last set into Text1(0..19)
    std::u16string m_time;
};

// Registers the class, makes the colours and brushes, then the window and its controls. The
// brushes come before the window because its first messages may already ask for them.
Form1::Form1(HINSTANCE instance, std::unique_ptr<RegionalFormat> format)
    : m_instance(instance), m_format(std::move(format)), m_display(std::make_unique<Display>(*this)),
      m_decoder(std::make_unique<BeaconDecoder>(*m_display, *m_format))
{
    registerWindowClass(instance, windowProcedure);
    m_colours = form1Colours(highContrastOn());
    m_labelBrush = CreateSolidBrush(m_colours.background);
    m_yellowBrush = CreateSolidBrush(m_colours.yellow.background);
    m_redBrush = CreateSolidBrush(m_colours.red.background);
    // Sized for the system's DPI, then again for that of the monitor it is placed on.
    m_dpi = static_cast<int>(GetDpiForSystem());
    const SIZE size = windowSize();
    CreateWindowExW(kExStyle, kWindowClass, literal(form::kCaption), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    size.cx, size.cy, nullptr, nullptr, instance, this);
    // WM_NCCREATE sets m_window while CreateWindowExW is still running, which is why the return
    // value is not used. Null here means that no window was made, and the object stays without
    // controls.
    if (!m_window)
        return;
    createControls();
    m_lastFocus = m_text1[0];
    // The controls were created with no size and no font; this call gives them both, so it has to
    // follow createControls.
    applyDpi(static_cast<int>(GetDpiForWindow(m_window)));
}

// The window goes first, while the fonts and brushes that its controls use still exist. If the
// user has closed it already, WM_NCDESTROY has set m_window to null and it is not destroyed twice.
Form1::~Form1()
{
    if (m_window)
        DestroyWindow(m_window);
    DeleteObject(m_boldFont);
    DeleteObject(m_regularFont);
    DeleteObject(m_labelBrush);
    DeleteObject(m_yellowBrush);
    DeleteObject(m_redBrush);
}

void Form1::show(int showCommand)
{
    ShowWindow(m_window, showCommand);
    UpdateWindow(m_window);
    SetFocus(m_text1[0]);  // tab index 0, not the input box
}

// Maps a table id to its window. A line is drawn and has no window, so it gives null, which
// callers such as applyDpi must expect.
HWND Form1::control(ControlId id) const
{
    const auto at = [&](const std::array<HWND, kSlotCount>& controls) {
        return controls.at(static_cast<std::size_t>(id.index));
    };
    switch (id.kind) {
    case Kind::Label1:
        return at(m_label1);
    case Kind::Label2:
        return at(m_label2);
    case Kind::Text1:
        return at(m_text1);
    case Kind::Label3:
        return m_label3;
    case Kind::Label4:
        return m_label4;
    case Kind::Text2:
        return m_text2;
    case Kind::Text3:
        return m_text3;
    case Kind::Line:
        break;
    }
    return nullptr;
}

void Form1::createControls()
{
    // Controls may overlap, and WS_CLIPSIBLINGS keeps a lower one from painting over those stacked
    // above it.
    constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    constexpr DWORD kFieldBox = kChild | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY;
    constexpr DWORD kInputBox = kChild | WS_TABSTOP;
    const auto box = [&](ControlId id, DWORD style) {
        if (form::styleOf(id).rightAligned)
            style |= ES_RIGHT;
        // Created with no size: applyDpi places each control once the DPI is known.
        HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, 0, 0, 0, 0, m_window,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(id))), m_instance,
                                    nullptr);
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);  // no length limit of its own
        return edit;
    };
    const auto label = [&](ControlId id, std::u16string_view caption) {
        return createLabel(*this, m_instance, literal(caption), controlId(id));
    };

    // From the bottom of the stacking order up, each new control put on top of the others.
    for (const ControlId id : form::bottomToTop()) {
        HWND created = nullptr;
        const auto i = static_cast<std::size_t>(id.index);
        switch (id.kind) {
        case Kind::Label1:
            created = m_label1.at(i) = label(id, kFields.at(i).label);
            break;
        case Kind::Label2:
            created = m_label2.at(i) = label(id, kFields.at(i).unit);
            break;
        case Kind::Label3:
            created = m_label3 = label(id, form::kLabel3.caption);
            break;
        case Kind::Label4:
            created = m_label4 = label(id, form::kLabel4.caption);
            break;
        case Kind::Text1:
            created = m_text1.at(i) = box(id, kFieldBox);
            // A field's unit word serves as its description while the value is in limits;
            // showLimits puts the same word back when a value returns there.
            nameBox(created, spokenName(kFields.at(i).label),
                    std::wstring(kFields.at(i).unitWord.begin(), kFields.at(i).unitWord.end()));
            markCutText(created);
            giveBoxMenu(created);
            break;
        case Kind::Text2:
            // Not the system's EDIT box, whose layout of one long line takes minutes.
            created = m_text2 =
                createInputBox(m_window, m_instance, controlId(id), kInputBox, WS_EX_CLIENTEDGE);
            nameBox(created, kText2Name, {}, true);
            break;
        case Kind::Text3:
            created = m_text3 = box(id, kFieldBox);
            nameBox(created, literal(form::kText3Name), {});
            markCutText(created);
            giveBoxMenu(created);
            break;
        case Kind::Line:
            break;  // drawn, not windows
        }
        if (created)
            SetWindowPos(created, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// Twips are 1/1440 inch, so 15 make a pixel at 96 dpi. A control from 100 to 200 twips then runs
// from pixel 7 to 13, and its neighbour starts at 13. Rounding the width by itself would give 7
// pixels and an end at 14, one pixel into the neighbour.
RECT Form1::pixels(form::TwipsRect rect) const
{
    // Both edges rounded, so that controls that meet in twips meet in pixels.
    return {form::pixelsAt(rect.left, m_dpi), form::pixelsAt(rect.top, m_dpi),
            form::pixelsAt(rect.left + rect.width, m_dpi), form::pixelsAt(rect.top + rect.height, m_dpi)};
}

// Works from m_dpi, which must be set before the call, as the constructor and applyDpi do. The
// frame's thickness depends on the DPI too, so the client area is widened by the frame of that
// same DPI.
SIZE Form1::windowSize() const
{
    RECT frame{0, 0, form::pixelsAt(form::kClientWidth, m_dpi), form::pixelsAt(form::kClientHeight, m_dpi)};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, static_cast<UINT>(m_dpi));
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// Gives each control its place, font and margins for `dpi`, then sizes the window round them. The
// window's position is left alone; WM_DPICHANGED moves it afterwards.
void Form1::applyDpi(int dpi)
{
    m_dpi = dpi;
    // A control uses the font it was given without owning it. The old fonts are therefore deleted
    // after the loop, when each control has its new one.
    HFONT oldBold = m_boldFont;
    HFONT oldRegular = m_regularFont;
    m_boldFont = makeBoldFont(dpi);
    m_regularFont = makeRegularFont(dpi);
    for (const ControlId id : form::bottomToTop()) {
        HWND child = control(id);
        if (!child)
            continue;
        const RECT r = pixels(rectOf(id));
        SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(child, WM_SETFONT,
                     reinterpret_cast<WPARAM>(form::styleOf(id).bold ? m_boldFont : m_regularFont), TRUE);
        if (form::isTextBox(id.kind)) {
            // A margin of one pixel at 96 dpi beside the text, as Qt's boxes keep, so that
            // the widest field texts fit; the font's own margins would take up to four.
            const int margin = MulDiv(1, dpi, USER_DEFAULT_SCREEN_DPI);
            // Set after the font, because an edit box may work out its margins anew when it gets
            // one. The margin is 1 pixel at 96 dpi and 2 at 144, where 1.5 is rounded up.
            SendMessageW(child, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margin, margin));
        }
    }
    DeleteObject(oldBold);
    DeleteObject(oldRegular);
    const SIZE size = windowSize();
    SetWindowPos(m_window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(m_window, nullptr, TRUE);
}

// True means that the key was used here and the message should go no further. Alt+Tab is left to
// the system, and so is a Tab meant for a window outside this form.
bool Form1::moveFocusOnTab(const MSG& message)
{
    if (message.message != WM_KEYDOWN || message.wParam != VK_TAB || GetKeyState(VK_MENU) < 0)
        return false;
    if (message.hwnd != m_window && GetAncestor(message.hwnd, GA_ROOT) != m_window)
        return false;
    const bool backwards = GetKeyState(VK_SHIFT) < 0;
    const HWND focus = GetFocus();
    std::size_t position = kFocusCycle.size() - 1;  // from outside the cycle, Tab goes to its start
    for (std::size_t i = 0; i < kFocusCycle.size(); ++i)
        if (control(kFocusCycle[i]) == focus)
            position = i;
    // Going back adds the size less one, since subtracting from an unsigned 0 would wrap round. In
    // a cycle of 5, back from 0 gives (0 + 4) % 5 = 4, and forward from 4 gives 0.
    const std::size_t next = (position + (backwards ? kFocusCycle.size() - 1 : 1)) % kFocusCycle.size();
    HWND target = control(kFocusCycle[next]);
    SetFocus(target);
    SendMessageW(target, EM_SETSEL, 0, -1);  // as a dialog selects the text of a box tabbed into
    return true;
}

// Draws the lines into the form itself or into a child that lies over them. The line table uses
// the form's coordinates, so a child's offset is taken off: in a child at (40, 30), the point
// (100, 50) is drawn at (60, 20), and the line runs on without a break.
void Form1::paintLines(HDC dc, HWND window) const
{
    POINT origin{0, 0};
    if (window != m_window)
        MapWindowPoints(window, m_window, &origin, 1);
    const COLORREF ink = m_colours.lines;
    // DC_PEN is a stock pen that takes its colour from the DC, so no pen has to be made or deleted
    // for the colour of the moment.
    HGDIOBJ previous = SelectObject(dc, GetStockObject(DC_PEN));
    SetDCPenColor(dc, ink);
    for (const form::LineSpec& line : form::kLines) {
        const int x1 = form::pixelsAt(line.from.x, m_dpi) - origin.x;
        const int y1 = form::pixelsAt(line.from.y, m_dpi) - origin.y;
        const int x2 = form::pixelsAt(line.to.x, m_dpi) - origin.x;
        const int y2 = form::pixelsAt(line.to.y, m_dpi) - origin.y;
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
        SetPixel(dc, x2, y2, ink);  // the end point belongs to the line too
    }
    SelectObject(dc, previous);
}

// Kind::Line stands for "none of the boxes": lines have no window, so no real match can give it.
// Labels end up here too, and command uses this to ignore their notifications.
ControlId Form1::boxOf(HWND box) const
{
    for (const ControlId id : kFocusCycle)
        if (control(id) == box)
            return id;
    return {Kind::Line, 0};
}

// Answers WM_CTLCOLORSTATIC, which read-only edit boxes send as well as labels. The brush fills
// the area and the DC's background colour goes behind the letters, so the two must agree. Each
// path must also set both DC colours, because the dots of cut_marker.cpp ask through the same
// message and read them back. The brushes stay the form's or the system's; the caller does not
// free them.
LRESULT Form1::staticColours(HDC dc, HWND control)
{
    if (control == m_text3 || std::find(m_text1.begin(), m_text1.end(), control) != m_text1.end()) {
        // Read-only boxes would be painted as disabled; they look like editable ones.
        const ControlId id = boxOf(control);
        if (id.kind == Kind::Text1) {
            const limits::State state = m_limitStates.at(static_cast<std::size_t>(id.index));
            // A limit colour goes before the field's own colour from the table, which comes back
            // when the value is in limits again.
            if (state != limits::State::InLimits) {
                const bool red = limits::isRed(state);
                const LimitPaint& paint = red ? m_colours.red : m_colours.yellow;
                SetTextColor(dc, paint.text);
                SetBkColor(dc, paint.background);
                return reinterpret_cast<LRESULT>(red ? m_redBrush : m_yellowBrush);
            }
        }
        const form::TextStyle style = form::styleOf(id);
        const auto table = style.color;
        // A field without a colour in the table takes the plain box text colour, and so does each
        // field under high contrast, where tableColours is false.
        SetTextColor(dc, table && m_colours.tableColours ? RGB(table->red, table->green, table->blue)
                                                         : m_colours.boxText);
        SetBkColor(dc, m_colours.boxBackground);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    // A label: the caption in the button-text colour on the window's own colour.
    SetTextColor(dc, m_colours.labelText);
    SetBkColor(dc, m_colours.background);
    return reinterpret_cast<LRESULT>(m_labelBrush);
}

// Rebuilds whatever was made from the old colours: the three brushes, then the marks of the boxes
// out of limits, which hold colours handed to them earlier. m_colours must be replaced first,
// since markBox reads it. The redraw includes the frames, as a box's border is not part of its
// client area.
void Form1::followSystemColours(bool highContrast)
{
    m_colours = form1Colours(highContrast);
    for (auto [brush, colour] : {std::pair{&m_labelBrush, m_colours.background},
                                 std::pair{&m_yellowBrush, m_colours.yellow.background},
                                 std::pair{&m_redBrush, m_colours.red.background}}) {
        HBRUSH old = *brush;
        *brush = CreateSolidBrush(colour);
        DeleteObject(old);
    }
    for (std::size_t i = 0; i < m_text1.size(); ++i)
        if (m_text1[i] && m_limitStates[i] != limits::State::InLimits)
            markBox(i);
    if (m_window)
        RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

// Takes effect at the decoder's next run: the boxes already shown are not checked again here.
// Until limits are given, textChanged leaves out showLimits.
void Form1::useLimits(limits::LimitSet limits)
{
    m_limits = std::move(limits);
}

// Puts the problem on the input box both ways, for the eye and for a screen reader. A later paste
// replaces the description, while the tool tip stays.
void Form1::tellLimitsProblem(const std::wstring& problem)
{
    setToolTip(m_text2, problem);
    describeBox(m_text2, problem);
}

// Must follow a decoder run on the pasted text, since values() and the time box hold what the last
// run left.
void Form1::describePaste()
{
    std::u16string time(static_cast<std::size_t>(GetWindowTextLengthW(m_text3)) + 1, u'\0');
    time.resize(static_cast<std::size_t>(
        GetWindowTextW(m_text3, reinterpret_cast<wchar_t*>(time.data()), static_cast<int>(time.size()))));
    // Without limits the states were never worked out, so null goes in their place.
    const std::u16string cue =
        form::pasteCue(m_decoder->values(), time, static_cast<std::size_t>(GetWindowTextLengthW(m_text2)),
                       m_limits ? &m_limitStates : nullptr);
    std::wstring said(cue.begin(), cue.end());
    describeBox(m_text2, said, true);  // the same line pasted twice is told twice
    m_pasteAnnounced = announce(m_text2, said);
    // A text that is no frame is still announced, but it does not enter the recent lines.
    if (m_decoder->values().outcome != Outcome::NotAFrame)
        rememberLine();
}

// True means that the shortcut was handled here. Ctrl and Shift must be down and Alt up: AltGr
// arrives as Ctrl with Alt on many keyboards, and a character typed with it must not start a
// command. GetKeyState is negative while a key is down.
bool Form1::runShortcut(const MSG& message)
{
    if (message.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_SHIFT) >= 0 ||
        GetKeyState(VK_MENU) < 0)
        return false;
    if (message.hwnd != m_window && GetAncestor(message.hwnd, GA_ROOT) != m_window)
        return false;
    switch (message.wParam) {
    case 'C':
        runCommand(kCopyFields);
        return true;
    case 'J':
        runCommand(kCopyJson);
        return true;
    case 'L':
        // The menu is null while there are no recent lines; the key still counts as used. A menu
        // closed without a choice gives 0, which runCommand passes over.
        if (HMENU menu = recentLinesMenu()) {
            // At the box with the focus, below it, where the line's own text stays in view.
            HWND focus = GetFocus() ? GetFocus() : m_text2;
            RECT r;
            GetWindowRect(focus, &r);
            const UINT chosen = openMenu(menu, m_window, {r.left, r.bottom}, true);
            DestroyMenu(menu);
            runCommand(chosen);
        }
        return true;
    default:
        return false;
    }
}

void Form1::runCommand(UINT id)
{
    // Menu choices reach this from inside the window procedure, and a C++ exception must not pass
    // through the system's code that called it.
    try {
        if (id == kCopyFields)
            copyFields();
        else if (id == kCopyJson)
            copyJson();
        else if (id >= kRecentLine && id < kRecentLine + m_recent.size())
            putBack(id - kRecentLine);
    } catch (const std::exception&) {
        // Out of memory for the text: the clipboard and the boxes stay as they were.
    }
}

void Form1::appendCommands(HMENU menu) const
{
    if (!menu)
        return;
    // One text in any field, or a time, is enough to make copying the fields useful.
    bool shown = !m_display->time().empty();
    for (int i = 0; i < static_cast<int>(kSlotCount); ++i)
        shown = shown || !m_display->text1(i).empty();
    const auto flags = [](bool enabled) {
        return static_cast<UINT>(enabled ? MF_STRING : MF_STRING | MF_GRAYED);
    };
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, flags(shown), kCopyFields, L"Copy all &fields\tCtrl+Shift+C");
    AppendMenuW(menu, flags(!m_lastLine.empty()), kCopyJson, L"Copy all fields as &JSON\tCtrl+Shift+J");
    // Once appended, the submenu belongs to `menu` and is destroyed with it, so it is not
    // destroyed here.
    if (HMENU recent = recentLinesMenu())
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), L"&Recent lines\tCtrl+Shift+L");
    else
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, L"&Recent lines\tCtrl+Shift+L");
}

// Gives a new menu that the caller must destroy or append to another, or null without lines. An
// item's identifier is its position in m_recent, which rememberLine changes, so the menu is built
// afresh for each opening.
HMENU Form1::recentLinesMenu() const
{
    if (m_recent.empty())
        return nullptr;
    HMENU menu = CreatePopupMenu();
    try {
        for (std::size_t i = 0; menu && i < m_recent.size(); ++i) {
            // The digit is the item's access key: 1 to 9, then 0 for a tenth. In the text itself
            // an ampersand is doubled, or the menu would take it for an access key: "A&B" is
            // passed as "A&&B" and shown as "A&B".
            std::wstring item = L"&" + std::to_wstring((i + 1) % 10) + L" ";
            for (const wchar_t c : m_recent[i].shown)
                item += c == L'&' ? std::wstring(L"&&") : std::wstring(1, c);
            AppendMenuW(menu, MF_STRING, kRecentLine + i, item.c_str());
        }
    } catch (const std::exception&) {
        DestroyMenu(menu);  // out of memory for an item's text: no list this time
        return nullptr;
    }
    return menu;
}

// The texts come from Display's copies rather than from the boxes. The reasons are read back from
// the tool tips, where showLimits put them; a box without a tip gives an empty reason.
void Form1::copyFields()
{
    std::array<std::u16string, kSlotCount> reasons;
    form::ShownFields shown;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        const std::wstring tip = toolTip(m_text1[i]);
        reasons[i].assign(tip.begin(), tip.end());
        shown.texts[i] = m_display->text1(static_cast<int>(i));
        shown.reasons[i] = reasons[i];
    }
    shown.time = m_display->time();
    const std::u16string text = form::fieldsText(shown);
    // With nothing to copy, what the clipboard held stays there.
    if (!text.empty())
        (void)putOnClipboard(m_window, {reinterpret_cast<const wchar_t*>(text.data()), text.size()});
}

// The record is made from the last line that was a frame, not from the boxes, so it can still be
// copied after the input box has been cleared or changed.
void Form1::copyJson()
{
    const std::string json = form::recordJson(m_lastLine, m_limits ? &*m_limits : nullptr);
    if (!json.empty())
        (void)putOnClipboard(m_window, text::wideFromUtf8(json));
}

// Keeps the newest line first and each line once: a line seen before is taken out, then put at the
// front. It reads input(), so the last run must have found a frame.
void Form1::rememberLine()
{
    const std::u16string_view line = m_display->input();
    std::erase_if(m_recent, [&](const RecentLine& recent) { return recent.line == line; });
    std::wstring shown(m_display->text1(0).begin(), m_display->text1(0).end());
    const std::u16string_view time = m_display->time();
    shown += L"  ";
    shown.append(time.begin(), time.end());
    const auto first = shown.find_first_not_of(L' ');
    // Trims the outer blanks but leaves those between name and time. If both are blank nothing is
    // found, and the item's text is empty rather than a substr from npos, which would throw.
    shown = first == std::wstring::npos ? std::wstring()
                                        : shown.substr(first, shown.find_last_not_of(L' ') - first + 1);
    m_recent.insert(m_recent.begin(), {std::u16string(line), std::move(shown)});
    if (m_recent.size() > kRecentLines)
        m_recent.resize(kRecentLines);
}

// Puts a recent line in place of the whole input, then treats it like a paste: describePaste
// announces it and moves it to the front of the list. The change must have run the decoder by
// then.
void Form1::putBack(std::size_t index)
{
    // A copy, because this window's handlers can run inside the SendMessage calls below, and the
    // text must not depend on what they do to m_recent.
    const std::u16string line = m_recent.at(index).line;
    SendMessageW(m_text2, EM_SETSEL, 0, -1);
    SendMessageW(m_text2, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(line.c_str()));
    describePaste();
}

// Checks the boxes that this run wrote, which are the first fieldsSet ones; with 5 set, boxes 0 to
// 4 are checked and the rest keep their state. The caller makes sure that m_limits holds a set.
// The first field's text chooses the limit table, so the decoder must have written it before.
void Form1::showLimits(const BeaconValues& run)
{
    if (run.fieldsSet == 0)
        return;  // nothing new is shown
    const limits::Table& table = m_limits->forSatellite(m_display->text1(0));
    const limits::Values values = limits::valuesOf(run, *m_display);
    for (std::size_t i = 0; i < run.fieldsSet; ++i) {
        const form::BoxLimit limit = form::checkBox(table, values, static_cast<int>(i));
        HWND box = m_text1[i];
        // Compared before the state is overwritten. The mark is renewed only on a change, while
        // the tool tip and description are set each time, since their texts can change with the
        // value.
        const bool repaint = m_limitStates[i] != limit.state;
        m_limitStates[i] = limit.state;
        setToolTip(box, {limit.toolTip.begin(), limit.toolTip.end()});
        const std::u16string_view description =
            limit.inLimits() ? kFields[i].unitWord : std::u16string_view(limit.description);
        describeBox(box, {description.begin(), description.end()});
        if (repaint)
            markBox(i);
    }
}

// The mark gets its colours as plain values, which is why followSystemColours calls this again
// when the scheme changes. showLimits calls it for a box coming back into limits too.
void Form1::markBox(std::size_t index)
{
    const limits::State state = m_limitStates.at(index);
    const COLORREF ink = limits::isRed(state) ? m_colours.red.text : m_colours.yellow.text;
    markLimitState(m_text1.at(index), limitMark(state, ink, m_colours.markBorder));
}

// Shows a box's tool tip while it has the keyboard focus, so that the text can be read without a
// mouse. The text is read from the mouse's tool tip, so setToolTip has to store it first. One tip
// control with one tool, number 1, serves whichever box has the focus.
void Form1::showFocusTip(HWND box)
{
    const std::wstring text = toolTip(box);
    if (text.empty()) {
        hideFocusTip();
        return;
    }
    std::wstring copy = text;  // the control copies it
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = m_window;
    tool.uId = 1;
    // A tracking tip neither follows the mouse nor times out: it shows and hides when told, at the
    // screen position given.
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.lpszText = copy.data();
    if (!m_focusTip) {
        m_focusTip = makeTipControl(m_window, m_instance, m_dpi);
        SendMessageW(m_focusTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        SendMessageW(m_focusTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // Below a field box, where the next boxes are; above the input box, over the title bar, so
    // that it covers none of the line typed.
    RECT r;
    GetWindowRect(box, &r);
    const bool above = box == m_text2;
    SendMessageW(m_focusTip, TTM_TRACKPOSITION, 0, MAKELPARAM(r.left, r.bottom));
    // A tip already showing for this box is not activated again, so its size has to be fitted to
    // the new text here.
    if (m_focusTipFor == box && IsWindowVisible(m_focusTip))
        fitShownTip(m_focusTip, text, tipWidth(m_dpi));
    else
        SendMessageW(m_focusTip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    m_focusTipFor = box;
    if (above) {
        // The tip's height is known only now that it shows. With the box's top at 300 and a tip 24
        // high, the tip goes to 276.
        RECT tip;
        GetWindowRect(m_focusTip, &tip);
        SetWindowPos(m_focusTip, nullptr, r.left, r.top - (tip.bottom - tip.top), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// m_focusTipFor doubles as the sign that a tip is up; with it null there is nothing to hide. The
// window and the number 1 are enough to name the tool.
void Form1::hideFocusTip()
{
    if (!m_focusTip || !m_focusTipFor)
        return;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = m_window;
    tool.uId = 1;
    SendMessageW(m_focusTip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    m_focusTipFor = nullptr;
}

// Sets, changes or empties the tip that the mouse brings up over a box. m_tipped records the boxes
// the control knows, which decides between adding a tool and updating one. An emptied tool stays
// registered, and an empty text shows no tip.
void Form1::setToolTip(HWND box, const std::wstring& text)
{
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(box);
    const bool known = std::find(m_tipped.begin(), m_tipped.end(), box) != m_tipped.end();
    if (!known && text.empty())
        return;
    if (!m_toolTip)
        m_toolTip = makeTipControl(m_window, m_instance, m_dpi);
    std::wstring copy = text;  // the control copies it
    // The tool is the box itself, named by its handle, and TTF_SUBCLASS has the control watch the
    // box's mouse messages without any relaying from here.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.lpszText = copy.data();
    SendMessageW(m_toolTip, known ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (!known)
        m_tipped.push_back(box);
    // The tip shown for this box, by the mouse or for the focus, takes the new text whole.
    TTTOOLINFOW current{};
    current.cbSize = sizeof(current);
    // lpszText is left null, so the control tells which tool is current without copying its text.
    if (SendMessageW(m_toolTip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&current)) &&
        current.uId == reinterpret_cast<UINT_PTR>(box)) {
        if (text.empty())
            SendMessageW(m_toolTip, TTM_POP, 0, 0);
        else
            fitShownTip(m_toolTip, text, tipWidth(m_dpi));
    }
    // Comes last because showFocusTip reads the text just stored; if that is empty it hides the
    // tip.
    if (m_focusTipFor == box)
        showFocusTip(box);
}

std::wstring Form1::toolTip(HWND box) const
{
    // A box in m_tipped also proves that m_toolTip exists, since setToolTip makes the control
    // before it records a box.
    if (std::find(m_tipped.begin(), m_tipped.end(), box) == m_tipped.end())
        return {};
    return toolTipText(m_toolTip, m_window, reinterpret_cast<UINT_PTR>(box));
}

std::wstring Form1::focusTip() const
{
    return m_focusTip && m_focusTipFor && IsWindowVisible(m_focusTip) ? toolTipText(m_focusTip, m_window, 1)
                                                                      : std::wstring();
}

// Ties the window to its object. The pointer given to CreateWindowExW arrives with WM_NCCREATE and
// is kept in the window's user data; messages before that, and after WM_NCDESTROY has cleared it,
// go to the system's default handling.
LRESULT CALLBACK Form1::windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_NCCREATE) {
        auto* created = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        created->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* form = reinterpret_cast<Form1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return form ? form->handleMessage(message, w, l) : DefWindowProcW(window, message, w, l);
}

// Runs at each change of the input box. The decoder fills the boxes through Display first, because
// the limits are checked on what it wrote.
void Form1::textChanged()
{
    if (m_focusTipFor == m_text2)
        hideFocusTip();  // the user types or pastes: the tip has been read
    ++m_decoderRuns;
    m_decoder->run();
    // Text that is no frame leaves m_lastLine as it was, and input() would not match the box then.
    if (m_decoder->values().outcome != Outcome::NotAFrame) {
        try {
            m_lastLine.assign(m_display->input());
        } catch (const std::exception&) {
            m_lastLine.clear();  // out of memory: no record to copy
        }
    }
    if (m_limits) {
        try {
            showLimits(m_decoder->values());
        } catch (const std::exception&) {
            // Out of memory for a tool tip's text: the boxes keep the states they showed.
        }
    }
}

bool Form1::command(WPARAM w, LPARAM l)
{
    // Before the input box exists m_text2 is null and would equal the null LPARAM of a menu
    // command; the second test rules that out.
    if (reinterpret_cast<HWND>(l) == m_text2 && m_text2 && HIWORD(w) == EN_CHANGE) {
        textChanged();
        return true;
    }
    if (l && (HIWORD(w) == EN_SETFOCUS || HIWORD(w) == EN_KILLFOCUS) &&
        boxOf(reinterpret_cast<HWND>(l)).kind != Kind::Line) {
        if (HIWORD(w) == EN_SETFOCUS)
            showFocusTip(reinterpret_cast<HWND>(l));
        else if (m_focusTipFor == reinterpret_cast<HWND>(l))
            hideFocusTip();
        return true;
    }
    // A null LPARAM marks a menu command rather than a control's notification; boxMenu sends the
    // chosen one in this form.
    if (l == 0 && LOWORD(w) >= kFirstWindowCommand) {
        runCommand(LOWORD(w));
        return true;
    }
    if (reinterpret_cast<HWND>(l) == m_text2 && m_text2 && HIWORD(w) == EN_AFTER_PASTE) {
        try {
            describePaste();
        } catch (const std::exception&) {
            // Out of memory for the cue: the description stays as it was.
        }
        return true;
    }
    return false;
}

LRESULT Form1::handleMessage(UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_COMMAND:
        if (command(w, l))
            return 0;
        break;
    case kAppendWindowCommands:
        appendCommands(reinterpret_cast<HMENU>(w));
        return 0;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(m_window, &client);
        FillRect(reinterpret_cast<HDC>(w), &client, m_labelBrush);
        // Tells the system that the background is done; the class has no brush to do it with.
        return 1;
    }
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // High contrast is asked for anew each time, as these messages come for many settings.
        followSystemColours(highContrastOn());
        break;
    case WM_CTLCOLORSTATIC:
        return staticColours(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l));
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_window, &ps);
        paintLines(dc, m_window);
        EndPaint(m_window, &ps);
        return 0;
    }
    case WM_MOVE:
        if (m_focusTipFor)
            showFocusTip(m_focusTipFor);  // the tip stays at its box
        break;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(l);
        applyDpi(HIWORD(w));
        // Only the corner is taken from the suggested rectangle. The size is the one applyDpi
        // worked out from the form, so that the client area fits the controls exactly.
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_ACTIVATE:
        // The box with the focus is remembered as the window loses activation and gets the focus
        // back on return. The default handling is skipped, since it would give the focus to the
        // window itself.
        if (LOWORD(w) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && GetParent(focus) == m_window)
                m_lastFocus = focus;
        } else if (m_lastFocus) {
            SetFocus(m_lastFocus);
        }
        return 0;
    // The window has no use for the keyboard, so focus that lands on it goes on to the last box.
    case WM_SETFOCUS:
        if (m_lastFocus)
            SetFocus(m_lastFocus);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        // The handle is kept for the last default call, as m_window is cleared first. With the
        // user data cleared too, no later message can reach an object that may be gone.
        HWND window = m_window;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_window = nullptr;
        return DefWindowProcW(window, message, w, l);
    }
    default:
        break;
    }
    return DefWindowProcW(m_window, message, w, l);
}

}  // namespace orvella::win32
