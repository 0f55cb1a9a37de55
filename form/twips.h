#pragma once

// Window geometry is kept in twips: 1440 to the inch, so 15 to a pixel at 96 dpi.
namespace orvella::form {

inline constexpr int kTwipsPerInch = 1440;

struct TwipsRect {
    int left;
    int top;
    int width;
    int height;
};

struct TwipsPoint {
    int x;
    int y;
};

// Pixels at `dpi`, rounded to the nearest pixel, halves up; every length in the table is a
// multiple of 15, so at 96 dpi the layout falls on whole pixels.
constexpr int pixelsAt(int twips, int dpi)
{
    const long long scaled = static_cast<long long>(twips) * dpi;
    const long long half = kTwipsPerInch / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / kTwipsPerInch
                                        : -((-scaled + half) / kTwipsPerInch));
}

static_assert(pixelsAt(9330, 96) == 622 && pixelsAt(4155, 96) == 277);
static_assert(pixelsAt(4155, 144) == 416);  // 415.5

}  // namespace orvella::form
