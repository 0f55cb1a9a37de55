#include "win32/form1_colours.h"

#include "form/form1_controls.h"
#include "form/limit_colours.h"

namespace orvella::win32 {
namespace {

COLORREF colour(form::Rgb c)
{
    return RGB(c.red, c.green, c.blue);
}

}  // namespace

bool highContrastOn()
{
    HIGHCONTRASTW state{};
    state.cbSize = sizeof(state);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(state), &state, 0) &&
           (state.dwFlags & HCF_HIGHCONTRASTON);
}

Form1Colours form1Colours(bool highContrast)
{
    if (highContrast) {
        // The arrow lies on the labels' background, so it takes their text colour. A value
        // out of limits keeps to the scheme's own pairs, which the user chose to read: a red
        // limit turns the box's colours round, a yellow one takes the selection's colours; the
        // tool tip and the description say which limit it is. The mark's border takes the text
        // colour, which stands out from the window's.
        return {GetSysColor(COLOR_BTNFACE),
                GetSysColor(COLOR_BTNTEXT),
                GetSysColor(COLOR_WINDOW),
                GetSysColor(COLOR_WINDOWTEXT),
                false,
                GetSysColor(COLOR_BTNTEXT),
                {GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)},
                {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)},
                GetSysColor(COLOR_WINDOWTEXT)};
    }
    return {colour(form::kBackground),
            GetSysColor(COLOR_BTNTEXT),
            GetSysColor(COLOR_WINDOW),
            GetSysColor(COLOR_WINDOWTEXT),
            true,
            GetSysColor(COLOR_WINDOWTEXT),
            {colour(form::kYellowLimit.background), colour(form::kYellowLimit.text)},
            {colour(form::kRedLimit.background), colour(form::kRedLimit.text)},
            colour(form::kSignBorderColour)};
}

}  // namespace orvella::win32
