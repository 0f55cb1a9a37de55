/*
 * Turns the text of a request's target into a path and parameters, and parameter texts into lists,
 * times and counts. parseTarget cuts the raw text at its separators first and decodes each piece
 * afterwards; the other parsers take text that is already decoded. Nothing is repaired or guessed:
 * a text that does not fit as a whole gives nullopt. The functions share no state, so they can be
 * called in any order.
 */
#include "serve/request_target.h"

#include <charconv>
#include <chrono>

#include "text/utf8.h"
#include "timescale/received_time.h"

namespace orvella::serve {
namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `plus`: a "+" is a blank, as forms send a query.
std::optional<std::string> decode(std::string_view text, bool plus)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // The bound makes sure both digits exist, so "%4" at the end is refused. A bad first
            // digit makes `low` -1 too, and one test covers both.
            const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
            if (low < 0)
                return std::nullopt;
            // "%41" gives 4 * 16 + 1 = 65, an "A". The loop's own step then passes the third
            // character.
            c = static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plus) {
            c = ' ';
        }
        if (c == '\0')
            return std::nullopt;
        out += c;
    }
    // Checked on the whole result, since one character may be spread over several escapes, as in
    // "%C3%A9". The UTF-16 text is only a by-product.
    if (std::u16string scratch; !text::decodeUtf8(out, scratch))
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<Target> parseTarget(std::string_view target)
{
    if (target.empty() || target.front() != '/')
        return std::nullopt;
    Target parsed;
    const std::size_t question = target.find('?');
    // Split before decoding, so an escaped separator stays part of its text: "/a+b?q=x%26y+z" has
    // the path "/a+b" and one parameter q, "x&y z".
    auto path = decode(target.substr(0, question), false);
    if (!path)
        return std::nullopt;
    parsed.path = std::move(*path);
    if (question == std::string_view::npos)
        return parsed;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Skips the nothing between two separators, as in "a=1&&b=2". A name without "=" is kept,
        // with an empty value.
        if (pair.empty())
            continue;
        const std::size_t equals = pair.find('=');
        auto name = decode(pair.substr(0, equals), true);
        auto value =
            decode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
        if (!name || !value)
            return std::nullopt;
        parsed.query.emplace_back(std::move(*name), std::move(*value));
    }
    return parsed;
}

std::optional<std::vector<std::string>> parseList(std::string_view text)
{
    std::vector<std::string> names;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        // Also catches an empty text and a trailing comma: "A," leaves an empty rest for the
        // second round.
        if (name.empty())
            return std::nullopt;
        names.emplace_back(name);
        if (comma == std::string_view::npos)
            return names;
        text.remove_prefix(comma + 1);
    }
}

std::optional<std::int64_t> parseTime(std::string_view text, bool endOfDay)
{
    using namespace std::chrono;
    // Ten digits of Unix seconds have this length too, but no hyphens, and go on to
    // parseReceivedTime.
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        const auto number = [&](std::size_t at, std::size_t length) {
            int value = -1;
            const char* end = text.data() + at + length;
            const auto result = std::from_chars(text.data() + at, end, value);
            return result.ec == std::errc() && result.ptr == end ? value : -1;
        };
        const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
        const year_month_day date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
        // These whole years fit in 64 bits of nanoseconds. The -1 of an unreadable number fails
        // the same tests, and ok() refuses days such as February 30.
        if (y < 1678 || y > 2261 || m < 1 || d < 1 || !date.ok())
            return std::nullopt;
        const auto midnight = sys_days(date).time_since_epoch();
        const auto start = duration_cast<nanoseconds>(midnight).count();
        // For 1970-01-02 the start is 86400000000000 and the end of the day 172799999999999.
        return endOfDay ? start + duration_cast<nanoseconds>(days{1}).count() - 1 : start;
    }
    const auto time = timescale::parseReceivedTime(text);
    if (!time)
        return std::nullopt;
    return timescale::UtcClock::to_sys(time->instant()).time_since_epoch().count();
}

std::optional<std::int64_t> parseCount(std::string_view text, std::int64_t low, std::int64_t high)
{
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no leading blank or plus sign and reports overflow as an error; comparing
    // `ptr` with the end refuses a rest, as in "12x".
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

}  // namespace orvella::serve
