#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decoder/gps_clock.h"
#include "decoder/regional_format.h"
#include "decoder/text_number.h"

namespace orvella {

inline constexpr std::int32_t kSecondsPerWeek = 604800;

// The epoch plus week x 604800 + seconds, in 32-bit arithmetic; nullopt on overflow.
// No leap seconds are applied, and seconds beyond a week carry into the next.
[[nodiscard]] constexpr std::optional<GpsInstant> gpsInstant(std::int32_t week, std::int32_t seconds)
{
    std::int32_t weekSeconds = 0;  // week in [-3550, 3550] keeps this inside 32 bits
    std::int32_t total = 0;
    if (__builtin_mul_overflow(week, kSecondsPerWeek, &weekSeconds) ||
        __builtin_add_overflow(weekSeconds, seconds, &total))
        return std::nullopt;
    return GpsInstant{std::chrono::seconds{total}};
}

// The numbers the week and seconds texts hold, and the instant they make; each nullopt where it
// cannot be read or computed (the seconds: only a number too large for a double).
struct GpsReading {
    std::optional<std::int32_t> week;
    std::optional<double> seconds;
    std::optional<GpsInstant> instant;
};
// Inline: the decoder calls it for every frame.
[[nodiscard]] inline GpsReading readGpsTime(std::u16string_view weekText, std::u16string_view secondsText)
{
    // The week box holds four characters, unless a user typed into it.
    GpsReading reading{parseFixedWidth<std::int32_t, 4>(weekText), parseLeadingNumber(secondsText),
                       std::nullopt};
    if (!reading.seconds || !reading.week)
        return reading;
    if (const std::optional<std::int32_t> rounded = roundHalfEven(*reading.seconds))
        reading.instant = gpsInstant(*reading.week, *rounded);
    return reading;
}

// The week text read as a 32-bit integer, the seconds text by a leading-number parse rounded
// halves to even; nullopt when the week is not a number, or the seconds or the sum overflow.
[[nodiscard]] std::optional<GpsInstant> gpsInstant(std::u16string_view weekText,
                                                   std::u16string_view secondsText);

// The regional text of that instant followed by " UTC"; nullopt as gpsInstant.
[[nodiscard]] std::optional<std::u16string>
GpsTime(std::u16string_view weekText, std::u16string_view secondsText, const RegionalFormat& format);
// The regional text of `instant`'s calendar form (gpsCalendar) followed by " UTC", into `out`,
// replacing what it held.
void GpsTime(GpsInstant instant, const RegionalFormat& format, std::u16string& out);
// The same from the texts into `out`, replacing what it held, so that its storage can serve again; false
// where GpsTime gives nullopt, with `out` then unspecified.
[[nodiscard]] bool GpsTime(std::u16string_view weekText, std::u16string_view secondsText,
                           const RegionalFormat& format, std::u16string& out);

}  // namespace orvella
