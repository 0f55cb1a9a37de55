#include "decoder/text_number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace orvella {
namespace {

using detail::isBlank;
using detail::isDigit;

using detail::nearestEven;

// Rounds half to even to two decimals as the exact value would, when that is certain from
// value x 100; nullopt near a tie or for large values, where the exact digits must decide.
std::optional<long long> hundredthsFast(double value)
{
    // Below 1e9, value x 100 is within 2^-15 of the exact product, far less than the margin.
    if (!(std::fabs(value) < 1e9))
        return std::nullopt;
    const double scaled = value * 100.0;
    const double rounded = nearestEven(scaled);
    if (std::fabs(scaled - rounded) > 0.5 - 1e-4)
        return std::nullopt;  // near a tie: the exact digits decide
    return static_cast<long long>(rounded);
}

// Exact powers of ten: 10^22 is the largest that a double holds exactly.
constexpr std::array<double, 23> kPowersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

std::optional<double> detail::parseLeadingNumberGeneral(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    const std::size_t start = i;
    // The digits as one integer while it stays below 2^53, where a double holds it exactly.
    constexpr std::uint64_t exactLimit = std::uint64_t{1} << 53;
    std::uint64_t mantissa = 0;
    bool exact = true;
    std::size_t digits = 0;
    const auto takeDigits = [&] {
        for (; i < text.size() && isDigit(text[i]); ++i, ++digits) {
            mantissa = mantissa * 10 + static_cast<unsigned>(text[i] - u'0');
            if (mantissa >= exactLimit) {
                exact = false;
                mantissa = 0;  // only the slow path below reads it from now on
            }
        }
    };
    takeDigits();
    const bool wholeNonZero = !exact || mantissa != 0;
    std::size_t decimals = 0;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        const std::size_t before = digits;
        takeDigits();
        decimals = digits - before;
    }
    if (digits == 0)
        return 0.0;
    // An exact integer and at most 22 decimals: one division, so correctly rounded.
    if (exact && decimals < kPowersOfTen.size()) {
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

std::optional<double> parseDecimal(std::u16string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == u'+' || text[begin] == u'-'))
        negative = text[begin++] == u'-';
    // Digits, at most one point, and at least one digit.
    std::uint64_t mantissa = 0;
    std::size_t digits = 0;
    std::size_t point = end;
    for (std::size_t i = begin; i < end; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i]) - u'0';
        if (digit <= 9) {
            mantissa = mantissa * 10 + digit;  // wraps past 19 digits: then only the slow path reads it
            ++digits;
        } else if (text[i] == u'.' && point == end) {
            point = i;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    const std::size_t decimals = point == end ? 0 : end - point - 1;
    // Up to 15 digits the integer is below 2^53, and powers of ten up to 10^22 are exact too:
    // one division of two exact doubles is correctly rounded.
    if (digits <= 15 && decimals < kPowersOfTen.size()) {
        const double value = static_cast<double>(mantissa) / kPowersOfTen[decimals];
        return negative ? -value : value;
    }
    // The whole text is its leading number, which that parse reads correctly rounded.
    return parseLeadingNumber(text);
}

NumberText formatTwoDecimals(double value, std::u16string_view separator)
{
    separator = separator.substr(0, 8);
    NumberText text;
    if (!std::isfinite(value)) {
        text.prepend(std::isnan(value) ? u"NaN" : (value < 0 ? u"-Infinity" : u"Infinity"));
        return text;
    }
    if (const auto hundredths = hundredthsFast(value)) {
        auto magnitude = static_cast<unsigned long long>(*hundredths < 0 ? -*hundredths : *hundredths);
        const auto cents = static_cast<unsigned>(magnitude % 100);
        if (cents != 0) {
            if (cents % 10 != 0)
                text.prepend(static_cast<char16_t>(u'0' + cents % 10));
            text.prepend(static_cast<char16_t>(u'0' + cents / 10));
            text.prepend(separator);
        }
        text.prependDigits(magnitude / 100);
        if (*hundredths < 0)
            text.prepend(u'-');
        return text;
    }
    // Fixed notation of the largest double needs 309 digits, a sign, a point and two decimals.
    std::array<char, 320> digits;
    const auto result =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 2);
    auto size = static_cast<std::size_t>(result.ptr - digits.data());
    while (digits[size - 1] == '0')
        --size;
    if (digits[size - 1] == '.')
        --size;
    if (size == 2 && digits[0] == '-' && digits[1] == '0') {
        text.prepend(u'0');
        return text;
    }
    while (size > 0) {
        const char c = digits[--size];
        if (c == '.')
            text.prepend(separator);
        else
            text.prepend(static_cast<char16_t>(c));
    }
    return text;
}

}  // namespace orvella
