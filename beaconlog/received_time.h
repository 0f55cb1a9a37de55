#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvella::beaconlog {

// The station's reception time of a line, to the nanosecond.
struct ReceivedTime {
    std::int64_t seconds = 0;       // since 1970-01-01 00:00:00 UTC
    std::uint32_t nanoseconds = 0;  // 0 to 999999999
    int fractionDigits = 0;         // as written, at most 9: the precision kept on output
};

// ISO 8601 with a zone ("2011-01-27T00:01:20Z", "2011-01-27T02:01:20.25+02:00", +0200, +02) or
// Unix seconds ("1296086480", "1296086480.25"); digits past the ninth of a fraction are
// dropped. nullopt for any other text, for a leap second (:60), and outside what 64 bits of
// nanoseconds hold (the years 1678 to 2262).
[[nodiscard]] std::optional<ReceivedTime> parseReceivedTime(std::string_view text);

// The longest text putReceivedTime writes.
inline constexpr std::size_t kReceivedTimeLength = 30;
// ISO 8601 in UTC with the fraction as written, "2011-01-27T00:01:20.25Z"; returns the end.
char* putReceivedTime(char* p, const ReceivedTime& time);

[[nodiscard]] constexpr std::int64_t nanosecondsSinceEpoch(const ReceivedTime& time)
{
    return time.seconds * 1'000'000'000 + time.nanoseconds;  // in range: checked by the parse
}

}  // namespace orvella::beaconlog
