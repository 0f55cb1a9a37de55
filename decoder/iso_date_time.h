#pragma once

#include <chrono>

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
    const auto digits = [&p](unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            p[i] = static_cast<Char>('0' + value % 10);
            value /= 10;
        }
        p += width;
    };
    digits(static_cast<unsigned>(static_cast<int>(date.year())), 4);
    *p++ = static_cast<Char>('-');
    digits(static_cast<unsigned>(date.month()), 2);
    *p++ = static_cast<Char>('-');
    digits(static_cast<unsigned>(date.day()), 2);
    *p++ = separator;
    digits(static_cast<unsigned>(time.hours().count()), 2);
    *p++ = static_cast<Char>(':');
    digits(static_cast<unsigned>(time.minutes().count()), 2);
    *p++ = static_cast<Char>(':');
    digits(static_cast<unsigned>(time.seconds().count()), 2);
    return p;
}

// The longest text putIsoDateTime writes.
inline constexpr int kIsoDateTimeLength = 19;

}  // namespace orvella
