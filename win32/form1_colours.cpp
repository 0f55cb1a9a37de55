#include "form1_colours.h"

#include "form1_controls.h"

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
        // The arrow lies on the labels' background, so it takes their text colour.
        return {GetSysColor(COLOR_BTNFACE),
                GetSysColor(COLOR_BTNTEXT),
                GetSysColor(COLOR_WINDOW),
                GetSysColor(COLOR_WINDOWTEXT),
                false,
                GetSysColor(COLOR_BTNTEXT)};
    }
    return {colour(form::kBackground),
            GetSysColor(COLOR_BTNTEXT),
            GetSysColor(COLOR_WINDOW),
            GetSysColor(COLOR_WINDOWTEXT),
            true,
            GetSysColor(COLOR_WINDOWTEXT)};
}

}  // namespace orvella::win32
