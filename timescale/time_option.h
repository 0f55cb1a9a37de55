#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// The options of a time range, and of a choice of satellites, as orvella-chart and
// orvella-decode read them and take frames by them.
namespace orvella::timescale {

// An ISO 8601 date or time for --from and --to: "2011-01-27", "2011-01-27T06:00",
// "2011-01-27 06:00:30.5", each in UTC unless a zone follows ("Z", "+02:00", "+0200", "+02").
// A date alone is its first instant, or with `endOfDate` its last (the whole day is taken).
// Seconds since 1970; nullopt for any other text.
[[nodiscard]] std::optional<double> parseTimeOption(std::string_view text, bool endOfDate);

// A duration for --gap: a number and a unit, "90s", "15m", "2h", "1d", or seconds alone
// ("600"). Seconds, positive; nullopt for any other text.
[[nodiscard]] std::optional<double> parseDuration(std::string_view text);

// Which frames to take: a time range and a choice of satellites. orvella-chart takes the frames
// of its logs and archives by it, orvella-decode those of its logs and archives.
struct FrameRange {
    std::optional<double> from;  // seconds since 1970, inclusive
    std::optional<double> to;
    std::set<std::string> satellites;  // empty: all
    // Whether a frame of `satellite` (empty where it has none) at `time` lies in the range.
    [[nodiscard]] bool takes(double time, const std::string& satellite) const;
    [[nodiscard]] bool hasTimes() const { return from || to; }
    // The range in nanoseconds since 1970, each end rounded down, clamped to 64 bits: the
    // bounds that a frame's exact instant is held to.
    [[nodiscard]] std::int64_t fromNs() const;
    [[nodiscard]] std::int64_t toNs() const;
    [[nodiscard]] bool takesNs(std::int64_t ns) const { return ns >= fromNs() && ns <= toNs(); }
};

}  // namespace orvella::timescale
