#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "decoder/beacon_decoder.h"
#include "form/box_limits.h"
#include "form/form1_controls.h"
#include "win32/box_menu.h"
#include "win32/form1_colours.h"

namespace orvella::win32 {

// The one window Form1 with the Windows API: EDIT boxes, STATIC labels, the arrow drawn over
// the labels. Every change of the text of Text2 runs the beacon decoder once.
class Form1 {
public:
    // Creates the window and its controls, hidden; show() shows it with the focus in Text1(0).
    Form1(HINSTANCE instance, std::unique_ptr<RegionalFormat> format);
    ~Form1();
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    void show(int showCommand);

    // Tab and Shift+Tab move the focus in tab-index order, not in the z-order that the dialog
    // manager follows; true when `message` was such a key and has been handled.
    bool moveFocusOnTab(const MSG& message);

    [[nodiscard]] HWND handle() const { return m_window; }
    [[nodiscard]] HWND Text1(int index) const { return m_text1.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] HWND Text2() const { return m_text2; }
    [[nodiscard]] HWND Text3() const { return m_text3; }
    [[nodiscard]] HWND Label1(int index) const { return m_label1.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] HWND Label2(int index) const { return m_label2.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] HWND Label3() const { return m_label3; }
    [[nodiscard]] HWND Label4() const { return m_label4; }
    [[nodiscard]] HWND control(form::ControlId id) const;
    [[nodiscard]] int dpi() const { return m_dpi; }

    // How many times the decoder has run: once per change of Text2.
    [[nodiscard]] long decoderRuns() const { return m_decoderRuns; }

    // From the next decode on, a box whose value is out of `limits` shows it in its colours,
    // its tool tip and its accessible description.
    void useLimits(limits::LimitSet limits);
    // Why the limits are not in effect, in the tool tip and the accessible description of Text2
    // until the first paste; the caption stays.
    void tellLimitsProblem(const std::wstring& problem);
    // Whether the cue of the last paste was raised as a UI Automation notification too.
    [[nodiscard]] bool pasteAnnounced() const { return m_pasteAnnounced; }
    // The tool tip of a box, or of Text2; empty where it has none.
    [[nodiscard]] std::wstring toolTip(HWND box) const;
    // The tool tip shown at the box with the keyboard focus; empty while none shows.
    [[nodiscard]] std::wstring focusTip() const;
    [[nodiscard]] HWND focusTipWindow() const { return m_focusTip; }
    [[nodiscard]] limits::State limitState(int index) const
    {
        return m_limitStates.at(static_cast<std::size_t>(index));
    }

    // The window's own commands, in every box's context menu after the box's own items and on
    // the keyboard wherever the focus is: Ctrl+Shift+C copies all fields as "Label: value unit"
    // lines, Ctrl+Shift+J the record of the line last decoded as orvella-decode's JSON, and
    // Ctrl+Shift+L opens the recent lines at the box with the focus. True when `message` was
    // such a key and has been handled.
    bool runShortcut(const MSG& message);
    enum Command : UINT {
        kCopyFields = kFirstWindowCommand,
        kCopyJson,
        kRecentLine = kFirstWindowCommand + 0x10,  // the first of the recent lines, the most recent
    };
    // Runs the command `id`, as its menu item does; an unknown one does nothing.
    void runCommand(UINT id);
    // The lines decoded from pastes in this session, the most recent first; each is kept once.
    struct RecentLine {
        std::u16string line;
        std::wstring shown;  // the satellite and the time it showed
    };
    static constexpr std::size_t kRecentLines = 10;  // an older one drops off
    [[nodiscard]] const std::vector<RecentLine>& recentLines() const { return m_recent; }

    // Takes the fixed colours, or the system's while high contrast is on, and repaints all;
    // the window calls it whenever the system's colours or settings change.
    void followSystemColours(bool highContrast);

    // Draws the arrow's lines, in the window's client coordinates, into `dc` of `window`:
    // the window itself or a label that they cross.
    void paintLines(HDC dc, HWND window) const;

private:
    class Display;

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handleMessage(UINT message, WPARAM w, LPARAM l);
    // A WM_COMMAND: a box's notification or a command of the window's; false for any other.
    bool command(WPARAM w, LPARAM l);
    // After each change of Text2's text: one run of the decoder, and the limits of what it set.
    void textChanged();
    void createControls();
    void applyDpi(int dpi);
    [[nodiscard]] RECT pixels(form::TwipsRect rect) const;
    [[nodiscard]] SIZE windowSize() const;
    LRESULT staticColours(HDC dc, HWND control);
    // After a run: the boxes it set, against the limits of the satellite now shown.
    void showLimits(const BeaconValues& run);
    // After each paste into Text2: how it was decoded, in Text2's description and said at once.
    void describePaste();
    void setToolTip(HWND box, const std::wstring& text);
    // Shows the tool tip of `box`, which has the keyboard focus, at its edge until the focus
    // leaves it, so that its reason is read without a mouse; none where it has no tip.
    void showFocusTip(HWND box);
    void hideFocusTip();
    // Draws the sign of Text1(index)'s limit state over it, in the colours of the moment.
    void markBox(std::size_t index);
    // Appends the window's commands to a box's context menu, each enabled where it can act.
    void appendCommands(HMENU menu) const;
    // A menu of the recent lines, numbered for the keyboard; null where there are none.
    [[nodiscard]] HMENU recentLinesMenu() const;
    void copyFields();
    void copyJson();
    // After a paste that decoded: its line first in the recent lines.
    void rememberLine();
    // Puts the recent line `index` into Text2 as a paste would: one change, undoable, its cue.
    void putBack(std::size_t index);
    // The text box that is `box`; a line's id, which names no window, for any other window.
    [[nodiscard]] form::ControlId boxOf(HWND box) const;

    HINSTANCE m_instance;
    HWND m_window = nullptr;
    std::array<HWND, kSlotCount> m_text1{};
    std::array<HWND, kSlotCount> m_label1{};
    std::array<HWND, kSlotCount> m_label2{};
    HWND m_text2 = nullptr;
    HWND m_text3 = nullptr;
    HWND m_label3 = nullptr;
    HWND m_label4 = nullptr;
    HWND m_lastFocus = nullptr;  // given back when the window is activated again

    int m_dpi = USER_DEFAULT_SCREEN_DPI;
    HFONT m_boldFont = nullptr;
    HFONT m_regularFont = nullptr;
    Form1Colours m_colours{};
    HBRUSH m_labelBrush = nullptr;  // the window's and the labels' background
    HBRUSH m_yellowBrush = nullptr;
    HBRUSH m_redBrush = nullptr;
    HWND m_toolTip = nullptr;    // created with the first tip
    std::vector<HWND> m_tipped;  // the boxes it has a tip for
    HWND m_focusTip = nullptr;   // the tip shown at the box with the focus
    HWND m_focusTipFor = nullptr;

    std::unique_ptr<RegionalFormat> m_format;
    std::unique_ptr<Display> m_display;
    std::unique_ptr<BeaconDecoder> m_decoder;
    long m_decoderRuns = 0;
    std::optional<limits::LimitSet> m_limits;
    std::array<limits::State, kSlotCount> m_limitStates{};
    bool m_pasteAnnounced = false;
    std::u16string m_lastLine;  // the line last decoded, for its record
    std::vector<RecentLine> m_recent;
};

}  // namespace orvella::win32
