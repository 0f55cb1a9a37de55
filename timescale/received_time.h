#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "timescale/clocks.h"

namespace orvella::timescale {

// The station's reception time of a line, a UTC instant to the nanosecond.
struct ReceivedTime {
    UtcInstant second{};            // the whole second
    std::uint32_t nanoseconds = 0;  // into it: 0 to 999999999
    int fractionDigits = 0;         // as written, at most 9: the precision kept on output

    [[nodiscard]] constexpr UtcTimePoint<std::chrono::nanoseconds> instant() const
    {
        return second + std::chrono::nanoseconds{nanoseconds};  // in range: checked by the parse
    }
    // Seconds since 1970-01-01 00:00:00 UTC, as a chart's time axis counts them.
    [[nodiscard]] constexpr double unixSeconds() const
    {
        return static_cast<double>(second.time_since_epoch().count()) + nanoseconds * 1e-9;
    }
};

// ISO 8601 with a zone ("2011-01-27T00:01:20Z", "2011-01-27T02:01:20.25+02:00", +0200, +02) or
// Unix seconds ("1296086480", "1296086480.25"); digits past the ninth of a fraction are
// dropped. A leap second, :60 where the zone makes it 23:59:60 UTC (on any day, whatever the
// list of leap seconds holds), has no instant of its own: it is the last tick before the
// midnight after it, 23:59:59.999999999, as an inserted second is in LeapSeconds::utcOf, and is
// written back as 23:59:59 with as many nines as it had fraction digits ("23:59:60.25Z" gives
// "23:59:59.99Z"). nullopt for any other text, for :60 at any other time, and outside what 64
// bits of nanoseconds hold (the years 1678 to 2262).
[[nodiscard]] std::optional<ReceivedTime> parseReceivedTime(std::string_view text);

// The longest text putReceivedTime writes.
inline constexpr std::size_t kReceivedTimeLength = 30;
// ISO 8601 in UTC with the fraction as written, "2011-01-27T00:01:20.25Z"; returns the end.
char* putReceivedTime(char* p, const ReceivedTime& time);

}  // namespace orvella::timescale
