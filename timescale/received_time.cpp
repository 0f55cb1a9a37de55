#include "timescale/received_time.h"

#include <chrono>
#include <limits>

#include "decoder/iso_date_time.h"

namespace orvella::timescale {
namespace {

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads exactly `width` digits at `at`, moving past them.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t width)
{
    if (at > text.size() || text.size() - at < width)
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const char c = text[at + i];
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    at += width;
    return value;
}

bool expect(std::string_view text, std::size_t& at, char c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// A fraction's digits from `at` on: the first nine as nanoseconds, and how many there were.
void fraction(std::string_view text, std::size_t& at, ReceivedTime& time)
{
    std::uint32_t scale = 100'000'000;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        if (time.fractionDigits == 9)
            continue;
        time.nanoseconds += static_cast<std::uint32_t>(text[at] - '0') * scale;
        scale /= 10;
        ++time.fractionDigits;
    }
}

// Whole seconds whose nanoseconds fit 64 bits, with room for the fraction.
constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
constexpr std::int64_t kMinSeconds = std::numeric_limits<std::int64_t>::min() / 1'000'000'000 + 1;

std::optional<ReceivedTime> parseUnix(std::string_view text)
{
    ReceivedTime time;
    std::int64_t seconds = 0;
    std::size_t at = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        seconds = seconds * 10 + (text[at] - '0');
        if (seconds > kMaxSeconds)
            return std::nullopt;
    }
    if (at == 0)
        return std::nullopt;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const std::size_t start = at;
        fraction(text, at, time);
        if (at == start)
            return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    time.second = UtcInstant{std::chrono::seconds{seconds}};
    return time;
}

// "2011-01-27T00:01:20" from `at` on, as written: the seconds 60 for a leap second.
struct LocalTime {
    std::chrono::year_month_day date;
    int hour = 0, minute = 0, second = 0;
};
std::optional<LocalTime> localTime(std::string_view text, std::size_t& at)
{
    using namespace std::chrono;
    const auto y = digits(text, at, 4);
    if (!y || !expect(text, at, '-'))
        return std::nullopt;
    const auto mo = digits(text, at, 2);
    if (!mo || !expect(text, at, '-'))
        return std::nullopt;
    const auto d = digits(text, at, 2);
    if (!d || !(expect(text, at, 'T') || expect(text, at, 't')))
        return std::nullopt;
    const auto h = digits(text, at, 2);
    if (!h || !expect(text, at, ':'))
        return std::nullopt;
    const auto mi = digits(text, at, 2);
    if (!mi || !expect(text, at, ':'))
        return std::nullopt;
    const auto s = digits(text, at, 2);
    if (!s)
        return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 60)
        return std::nullopt;
    return LocalTime{date, *h, *mi, *s};
}

// The zone from `at` to the text's end, "Z", "+02:00", "+0200" or "+02" (or "-"): minutes
// east of UTC.
std::optional<int> zoneMinutes(std::string_view text, std::size_t& at)
{
    if (expect(text, at, 'Z') || expect(text, at, 'z'))
        return 0;
    if (at >= text.size() || (text[at] != '+' && text[at] != '-'))
        return std::nullopt;  // a local time without a zone says nothing certain
    const int sign = text[at++] == '-' ? -1 : 1;
    const auto oh = digits(text, at, 2);
    if (!oh || *oh > 23)
        return std::nullopt;
    int om = 0;
    if (at < text.size()) {
        const bool colon = expect(text, at, ':');
        const auto m = digits(text, at, 2);
        if (!m || *m > 59 || (!colon && at != text.size()))
            return std::nullopt;
        om = *m;
    }
    return sign * (*oh * 60 + om);
}

std::optional<ReceivedTime> parseIso(std::string_view text)
{
    using namespace std::chrono;
    std::size_t at = 0;
    const auto local = localTime(text, at);
    if (!local)
        return std::nullopt;
    ReceivedTime time;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        const std::size_t start = at;
        fraction(text, at, time);
        if (at == start)
            return std::nullopt;
    }
    const auto offsetMinutes = zoneMinutes(text, at);
    if (!offsetMinutes || at != text.size())
        return std::nullopt;

    // A leap second is inserted only as the last second of a UTC day; it stands for the last
    // tick before the midnight after it, whatever its fraction.
    const bool leap = local->second == 60;
    const std::int64_t seconds = sys_days{local->date}.time_since_epoch().count() * std::int64_t{86400} +
                                 local->hour * 3600 + local->minute * 60 + (leap ? 59 : local->second) -
                                 *offsetMinutes * 60;
    if (leap) {
        if ((seconds + 1) % 86400 != 0)
            return std::nullopt;  // not the end of a UTC day: no leap second, and no time at all
        time.nanoseconds = 999'999'999;
    }
    if (seconds > kMaxSeconds || seconds < kMinSeconds)
        return std::nullopt;
    time.second = UtcInstant{std::chrono::seconds{seconds}};
    return time;
}

}  // namespace

std::optional<ReceivedTime> parseReceivedTime(std::string_view text)
{
    if (text.size() > 10 && text[4] == '-')
        return parseIso(text);
    return parseUnix(text);
}

char* putReceivedTime(char* p, const ReceivedTime& time)
{
    p = putIsoDateTime(p, UtcClock::to_sys(time.second), 'T');
    if (time.fractionDigits > 0) {
        *p++ = '.';
        std::uint32_t value = time.nanoseconds;
        char nine[9];
        for (int i = 8; i >= 0; --i) {
            nine[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        for (int i = 0; i < time.fractionDigits; ++i)
            *p++ = nine[i];
    }
    *p++ = 'Z';
    return p;
}

}  // namespace orvella::timescale
