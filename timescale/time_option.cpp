/*
 * Turns dates and durations given as text into seconds held in doubles, and tests frames against a
 * range of them. A date or time is first completed with seconds and a zone, then handed to
 * parseReceivedTime. The range's nanosecond bounds are worked out from its doubles on each call,
 * and a missing end becomes the lowest or highest 64-bit value, so that side stays open.
 */
#include "timescale/time_option.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "timescale/received_time.h"

namespace orvella::timescale {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<double> parseTimeOption(std::string_view text, bool endOfDate)
{
    // YYYY-MM-DD alone.
    const bool dateOnly = text.size() == 10 && text[4] == '-' && text[7] == '-';
    std::string iso(text);
    if (dateOnly) {
        iso += "T00:00:00Z";
    } else {
        if (iso.size() > 10 && iso[10] == ' ')
            iso[10] = 'T';
        // Without a zone after the time: UTC. The time's part starts after the "T".
        const std::size_t t = iso.find('T');
        if (t == std::string::npos)
            return std::nullopt;
        const std::string_view clock = std::string_view(iso).substr(t + 1);
        if (clock.find_first_of("Z+-") == std::string_view::npos) {
            // hh:mm gets its seconds: the parser takes whole times only.
            if (clock.size() == 5)
                iso += ":00";
            iso += 'Z';
        } else if (const std::size_t zone = clock.find_first_of("Z+-"); zone == 5) {
            // "06:00+02:00" becomes "06:00:00+02:00"; a zone found further on follows seconds
            // already written.
            iso.insert(t + 1 + 5, ":00");
        }
    }
    for (const char c : text)
        if (!(isDigit(c) || c == '-' || c == ':' || c == 'T' || c == ' ' || c == 'Z' || c == '+' || c == '.'))
            return std::nullopt;
    if (text.empty() || !isDigit(text[0]))
        return std::nullopt;  // no Unix seconds here: a date is asked for
    const auto time = timescale::parseReceivedTime(iso);
    if (!time)
        return std::nullopt;
    const double seconds = time->unixSeconds();
    // A microsecond short of the next midnight: "2011-01-27" ends at 1296172799.999999. Doubles of
    // this size lie about 0.24 microseconds apart, so a nanosecond would be rounded away.
    return dateOnly && endOfDate ? seconds + 86400 - 1e-6 : seconds;
}

std::optional<double> parseDuration(std::string_view text)
{
    static constexpr std::array<std::pair<char, double>, 5> kUnits{
        {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}, {'w', 604800}}};
    double unit = 1;
    if (!text.empty() && !isDigit(text.back()) && text.back() != '.') {
        bool known = false;
        for (const auto& [letter, seconds] : kUnits)
            if (text.back() == letter) {
                unit = seconds;
                known = true;
            }
        if (!known)
            return std::nullopt;
        text.remove_suffix(1);
    }
    // from_chars would also take a minus sign, "inf" or "nan"; asking for a leading digit rules
    // them out.
    if (text.empty() || !isDigit(text.front()))
        return std::nullopt;
    double number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // "1h30m" loses its m, then parsing stops at the h, so it is refused; "1e308w" is refused
    // because the product overflows to infinity.
    if (ec != std::errc{} || end != text.data() + text.size() || !(number > 0) ||
        !std::isfinite(number * unit))
        return std::nullopt;
    return number * unit;
}

namespace {

// Seconds to nanoseconds, rounded down, clamped to 64 bits; `none` without a time.
std::int64_t nanoseconds(std::optional<double> seconds, std::int64_t none)
{
    if (!seconds)
        return none;
    const double ns = std::floor(*seconds * 1e9);
    // The limits lie just inside 2^63, about 9.223e18, because casting a double beyond it is
    // undefined. The negated test also catches NaN.
    if (!(ns > -9.2e18))
        return std::numeric_limits<std::int64_t>::min();
    if (!(ns < 9.2e18))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(ns);
}

}  // namespace

std::int64_t FrameRange::fromNs() const
{
    return nanoseconds(from, std::numeric_limits<std::int64_t>::min());
}

std::int64_t FrameRange::toNs() const
{
    return nanoseconds(to, std::numeric_limits<std::int64_t>::max());
}

bool FrameRange::takes(double time, const std::string& satellite) const
{
    if (from && time < *from)
        return false;
    if (to && time > *to)
        return false;
    // Once satellites are chosen, a frame with an empty name fails unless the set holds that too.
    return satellites.empty() || satellites.contains(satellite);
}

}  // namespace orvella::timescale
