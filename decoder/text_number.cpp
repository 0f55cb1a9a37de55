#include "text_number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace orvella {
namespace {

constexpr bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

constexpr bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

template <typename Int>
std::optional<Int> parseInteger(std::u16string_view text)
{
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    while (p != end && isBlank(*p))
        ++p;
    while (end != p && isBlank(end[-1]))
        --end;
    bool negative = false;
    if (p != end && (*p == u'+' || *p == u'-'))
        negative = *p++ == u'-';
    if (p == end)
        return std::nullopt;

    // The magnitude may reach one past the maximum, for the minimum.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<Int>::max()) + 1;
    long long magnitude = 0;
    for (; p != end; ++p) {
        if (!isDigit(*p))
            return std::nullopt;
        magnitude = magnitude * 10 + (*p - u'0');
        if (magnitude > limit)
            return std::nullopt;
    }
    if (negative)
        return static_cast<Int>(-magnitude);
    if (magnitude == limit)
        return std::nullopt;
    return static_cast<Int>(magnitude);
}

// Writes the digits of `magnitude` backwards, ending just before `end`; returns the first.
char16_t* putDigitsBefore(char16_t* end, unsigned long long magnitude)
{
    do {
        *--end = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    return end;
}

// Rounds half to even to two decimals as the exact value would, when that is certain from
// value x 100; nullopt near a tie or for large values, where the exact digits must decide.
std::optional<long long> hundredthsFast(double value)
{
    // Below 1e9, value x 100 is within 2^-15 of the exact product, far less than the margin.
    if (!(std::fabs(value) < 1e9))
        return std::nullopt;
    const double scaled = value * 100.0;
    const double fraction = std::fabs(scaled - std::trunc(scaled));
    if (std::fabs(fraction - 0.5) < 1e-4)
        return std::nullopt;
    return static_cast<long long>(std::nearbyint(scaled));
}

// Exact powers of ten: 10^22 is the largest that a double holds exactly.
constexpr std::array<double, 23> kPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

std::optional<std::int16_t> parseInt16(std::u16string_view text)
{
    return parseInteger<std::int16_t>(text);
}

std::optional<std::int32_t> parseInt32(std::u16string_view text)
{
    return parseInteger<std::int32_t>(text);
}

std::optional<bool> parseFlag(std::u16string_view text)
{
    if (text.size() != 1 || !isDigit(text.front()))
        return std::nullopt;
    return text.front() != u'0';
}

std::optional<double> parseLeadingNumber(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    const std::size_t start = i;
    std::size_t digits = 0;
    std::size_t significant = 0;  // digits from the first non-zero one on
    long long mantissa = 0;       // of the first 15 significant digits
    const auto takeDigit = [&](char16_t c) {
        ++digits;
        if (significant > 0 || c != u'0')
            ++significant;
        if (significant <= 15)
            mantissa = mantissa * 10 + (c - u'0');
    };
    for (; i < text.size() && isDigit(text[i]); ++i)
        takeDigit(text[i]);
    const bool wholeNonZero = significant > 0;
    std::size_t decimals = 0;
    if (i < text.size() && text[i] == u'.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i, ++decimals)
            takeDigit(text[i]);
    }
    if (digits == 0)
        return 0.0;
    // Up to 15 digits and 22 decimals: one exact division, so correctly rounded.
    if (significant <= 15 && decimals < kPowersOfTen.size()) {
        const double value = static_cast<double>(mantissa) / kPowersOfTen[decimals];
        return negative ? -value : value;
    }

    // The sign (from_chars takes no plus), digits and a point: ASCII only.
    const std::u16string_view number = text.substr(start, i - start);
    std::array<char, 64> shortBuffer;
    std::string longBuffer;
    char* first = shortBuffer.data();
    if (number.size() + 1 > shortBuffer.size()) {
        longBuffer.resize(number.size() + 1);
        first = longBuffer.data();
    }
    char* last = first;
    if (negative)
        *last++ = '-';
    for (char16_t c : number)
        *last++ = static_cast<char>(c);

    double value = 0.0;
    const std::errc ec = std::from_chars(first, last, value).ec;
    if (ec == std::errc::result_out_of_range)
        return wholeNonZero ? std::nullopt : std::optional<double>{0.0};  // overflow, or underflow to 0
    if (ec != std::errc{})
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> roundHalfEven(double value)
{
    // nearbyint rounds halves to even in the default rounding mode.
    const double rounded = std::nearbyint(value);
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    if (!(rounded >= low && rounded <= high))
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

std::u16string formatTwoDecimals(double value, std::u16string_view separator)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? u"NaN" : (value < 0 ? u"-Infinity" : u"Infinity");
    const auto hundredths = separator.size() <= 8 ? hundredthsFast(value) : std::nullopt;
    if (hundredths) {
        // Sign, up to 9 whole digits, the separator and two decimals.
        std::array<char16_t, 32> text;
        char16_t* end = text.data() + text.size();
        char16_t* p = end;
        long long magnitude = *hundredths < 0 ? -*hundredths : *hundredths;
        const auto cents = static_cast<int>(magnitude % 100);
        magnitude /= 100;
        if (cents != 0) {
            if (cents % 10 != 0)
                *--p = static_cast<char16_t>(u'0' + cents % 10);
            *--p = static_cast<char16_t>(u'0' + cents / 10);
            p -= separator.size();
            separator.copy(p, separator.size());
        }
        p = putDigitsBefore(p, static_cast<unsigned long long>(magnitude));
        if (*hundredths < 0)
            *--p = u'-';
        return {p, end};
    }
    // Fixed notation of the largest double needs 309 digits, a sign, a point and two decimals.
    std::array<char, 320> digits;
    const auto result =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 2);
    std::size_t size = static_cast<std::size_t>(result.ptr - digits.data());
    while (digits[size - 1] == '0')
        --size;
    const bool whole = digits[size - 1] == '.';
    if (whole)
        --size;
    if (size == 2 && digits[0] == '-' && digits[1] == '0')
        return u"0";

    std::u16string out(size - 1 + (whole ? 1 : separator.size()), u'\0');
    char16_t* o = out.data();
    for (std::size_t k = 0; k < size; ++k) {
        if (digits[k] == '.')
            o += separator.copy(o, separator.size());
        else
            *o++ = static_cast<char16_t>(digits[k]);
    }
    return out;
}

std::u16string toDecimalText(std::int32_t value)
{
    std::array<char16_t, 11> text;
    char16_t* const end = text.data() + text.size();
    // Unsigned, so that the magnitude of the minimum fits.
    const auto magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    char16_t* p = putDigitsBefore(end, magnitude);
    if (value < 0)
        *--p = u'-';
    return {p, end};
}

}  // namespace orvella
