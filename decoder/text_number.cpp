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

std::u16string_view trimBlanks(std::u16string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Copies an ASCII text into `out`; false when a character is not ASCII or `out` is too short.
template <std::size_t N> bool narrow(std::u16string_view text, std::array<char, N>& out)
{
    if (text.size() > N)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] > 0x7f)
            return false;
        out[i] = static_cast<char>(text[i]);
    }
    return true;
}

template <typename Int> std::optional<Int> parseInteger(std::u16string_view text)
{
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    for (char16_t c : text)
        if (!isDigit(c))
            return std::nullopt;
    while (text.size() > 1 && text.front() == u'0')
        text.remove_prefix(1);

    // A sign and up to 19 significant digits; anything longer is out of range anyway.
    std::array<char, 20> digits{};
    std::size_t size = 0;
    if (negative)
        digits[size++] = '-';
    if (text.size() > digits.size() - size)
        return std::nullopt;
    for (char16_t c : text)
        digits[size++] = static_cast<char>(c);

    Int value{};
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + size, value);
    if (ec != std::errc{} || end != digits.data() + size)
        return std::nullopt;
    return value;
}

} // namespace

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
        ++i; // from_chars takes no plus sign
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

    const std::u16string_view number = text.substr(start, i - start);
    double value = 0.0;
    std::errc ec{};
    std::array<char, 64> shortBuffer{};
    if (narrow(number, shortBuffer)) {
        ec = std::from_chars(shortBuffer.data(), shortBuffer.data() + number.size(), value).ec;
    } else {
        std::string longBuffer(number.begin(), number.end()); // digits, sign and "." only
        ec = std::from_chars(longBuffer.data(), longBuffer.data() + longBuffer.size(), value).ec;
    }
    if (ec == std::errc::result_out_of_range)
        return wholeNonZero ? std::nullopt : std::optional<double>{0.0}; // overflow, or underflow to 0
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
    std::array<char, 320> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    while (text.back() == '0')
        text.remove_suffix(1);
    if (text.back() == '.')
        text.remove_suffix(1);
    if (text == "-0")
        text = "0";

    std::u16string out;
    out.reserve(text.size() + separator.size());
    for (char c : text) {
        if (c == '.')
            out += separator;
        else
            out += static_cast<char16_t>(c);
    }
    return out;
}

std::u16string toDecimalText(std::int32_t value)
{
    std::array<char, 12> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), result.ptr};
}

} // namespace orvella
