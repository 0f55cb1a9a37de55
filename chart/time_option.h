#pragma once

#include <optional>
#include <string_view>

namespace orvella::chart {

// An ISO 8601 date or time for --from and --to: "2011-01-27", "2011-01-27T06:00",
// "2011-01-27 06:00:30.5", each in UTC unless a zone follows ("Z", "+02:00", "+0200", "+02").
// A date alone is its first instant, or with `endOfDate` its last (the whole day is taken).
// Seconds since 1970; nullopt for any other text.
[[nodiscard]] std::optional<double> parseTimeOption(std::string_view text, bool endOfDate);

// A duration for --gap: a number and a unit, "90s", "15m", "2h", "1d", or seconds alone
// ("600"). Seconds, positive; nullopt for any other text.
[[nodiscard]] std::optional<double> parseDuration(std::string_view text);

}  // namespace orvella::chart
