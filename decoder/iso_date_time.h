#pragma once

#include <chrono>

#include "digit_pairs.h"

namespace orvella {

// Writes `instant` as "2011-01-27" `separator` "00:01:18" at `p` and returns the end: the one
// ISO 8601 writer of the program. Years 0 to 9999.
template <typename Char>
constexpr Char* putIsoDateTime(Char* p, std::chrono::sys_seconds instant, Char separator)
{
    using namespace std::chrono;
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss time{instant - day};
    const auto pair = [&p](unsigned value) {
        *p++ = static_cast<Char>(detail::kDigitPairs[2 * value]);
        *p++ = static_cast<Char>(detail::kDigitPairs[2 * value + 1]);
    };
    const auto year = static_cast<unsigned>(static_cast<int>(date.year()));
    pair(year / 100 % 100);  // outside 0 to 9999 the last four digits, never past the table
    pair(year % 100);
    *p++ = static_cast<Char>('-');
    pair(static_cast<unsigned>(date.month()));
    *p++ = static_cast<Char>('-');
    pair(static_cast<unsigned>(date.day()));
    *p++ = separator;
    pair(static_cast<unsigned>(time.hours().count()));
    *p++ = static_cast<Char>(':');
    pair(static_cast<unsigned>(time.minutes().count()));
    *p++ = static_cast<Char>(':');
    pair(static_cast<unsigned>(time.seconds().count()));
    return p;
}

// The longest text putIsoDateTime writes.
inline constexpr int kIsoDateTimeLength = 19;

}  // namespace orvella
