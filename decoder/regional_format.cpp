#include "regional_format.h"

#include <array>

namespace orvella {
namespace {

// Writes `value` as `width` digits, zero-padded, from `begin`; returns the end.
char16_t* putDigits(char16_t* begin, int width, unsigned value)
{
    for (int i = width - 1; i >= 0; --i) {
        begin[i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
    return begin + width;
}

}  // namespace

void IsoFormat::appendDateTime(std::u16string& out, std::chrono::sys_seconds instant) const
{
    using namespace std::chrono;
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss time{instant - day};

    // Years 0 to 9999; the GPS range is 1911 to 2048.
    std::array<char16_t, 19> text{};
    char16_t* p = putDigits(text.data(), 4, static_cast<unsigned>(static_cast<int>(date.year())));
    *p++ = u'-';
    p = putDigits(p, 2, static_cast<unsigned>(date.month()));
    *p++ = u'-';
    p = putDigits(p, 2, static_cast<unsigned>(date.day()));
    *p++ = u' ';
    p = putDigits(p, 2, static_cast<unsigned>(time.hours().count()));
    *p++ = u':';
    p = putDigits(p, 2, static_cast<unsigned>(time.minutes().count()));
    *p++ = u':';
    putDigits(p, 2, static_cast<unsigned>(time.seconds().count()));
    out.append(text.data(), text.size());
}

}  // namespace orvella
