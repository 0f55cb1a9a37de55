#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "decoder/digit_pairs.h"

namespace orvella {

// Writes `instant` as "2011-01-27" `separator` "00:01:18" at `p` and returns the end: the one
// ISO 8601 writer of the program. Years 0 to 9999.
template <typename Char>
constexpr Char* putIsoDateTime(Char* p, std::chrono::sys_seconds instant, Char separator)
{
    using namespace std::chrono;
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    // The time of day in 32 bits: cheaper divisions than hh_mm_ss's 64-bit ones.
    const auto second = static_cast<std::uint32_t>((instant - day).count());
    const auto pair = [&p](unsigned value) {
        if (!std::is_constant_evaluated()) {  // both characters in one store
            if constexpr (std::is_same_v<Char, char16_t>) {
                std::memcpy(p, &detail::kDigitPairLanes[value], sizeof(char16_t) * 2);
                p += 2;
                return;
            } else if constexpr (sizeof(Char) == 1) {
                std::memcpy(p, &detail::kDigitPairs[2 * value], 2);
                p += 2;
                return;
            }
        }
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
    pair(second / 3600);
    *p++ = static_cast<Char>(':');
    pair(second / 60 % 60);
    *p++ = static_cast<Char>(':');
    pair(second % 60);
    return p;
}

// The longest text putIsoDateTime writes.
inline constexpr int kIsoDateTimeLength = 19;

}  // namespace orvella
