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

    // Accumulated as a negative number, whose range reaches one further than the positive.
    constexpr int lowest = std::numeric_limits<Int>::min();
    int value = 0;
    for (; p != end; ++p) {
        if (!isDigit(*p))
            return std::nullopt;
        const int digit = *p - u'0';
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == lowest)
            return std::nullopt;
        value = -value;
    }
    return static_cast<Int>(value);
}

// parseInteger accumulates in an int.
static_assert(sizeof(int) >= sizeof(std::int32_t));

}  // namespace

std::u16string_view substring(std::u16string_view text, std::size_t first, std::size_t length)
{
    if (first == 0 || first > text.size())
        return {};
    return text.substr(first - 1, length);
}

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
    if (i < text.size() && text[i] == u'+')
        ++i;  // from_chars takes no plus sign
    const std::size_t start = i;
    if (i < text.size() && text[i] == u'-')
        ++i;
    std::size_t digits = 0;
    bool wholeNonZero = false;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits)
        wholeNonZero = wholeNonZero || text[i] != u'0';
    if (i < text.size() && text[i] == u'.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i)
            ++digits;
    }
    if (digits == 0)
        return 0.0;

    // The accepted prefix holds only ASCII: a sign, digits and a point.
    const std::u16string_view number = text.substr(start, i - start);
    std::array<char, 64> shortBuffer;
    std::string longBuffer;
    char* first = shortBuffer.data();
    if (number.size() > shortBuffer.size()) {
        longBuffer.resize(number.size());
        first = longBuffer.data();
    }
    for (std::size_t k = 0; k < number.size(); ++k)
        first[k] = static_cast<char>(number[k]);

    double value = 0.0;
    const std::errc ec = std::from_chars(first, first + number.size(), value).ec;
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
    std::array<char, 12> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return {digits.data(), result.ptr};
}

}  // namespace orvella
