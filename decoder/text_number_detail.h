#pragma once

// The inline definitions behind decoder/text_number.h, which includes this file at its end:
// include that header, not this one.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include "decoder/digit_pairs.h"
#include "decoder/text_number.h"

namespace orvella {

namespace detail {
template <typename Char>
constexpr bool isBlank(Char c)
{
    return c == ' ' || c == '\t';
}
constexpr bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Inline, so that the decoder keeps the result in registers.
template <typename Int, typename Char>
inline std::optional<Int> parseInteger(std::basic_string_view<Char> text)
{
    const Char* p = text.data();
    const Char* end = p + text.size();
    while (p != end && detail::isBlank(*p))
        ++p;
    while (end != p && detail::isBlank(end[-1]))
        --end;
    bool negative = false;
    if (p != end && (*p == u'+' || *p == u'-'))
        negative = *p++ == u'-';
    if (p == end)
        return std::nullopt;

    // Leading zeros do not count; more than ten digits is out of range for any 32-bit type.
    while (end - p > 1 && *p == u'0')
        ++p;
    constexpr long long limit = static_cast<long long>(std::numeric_limits<Int>::max()) + 1;
    if (end - p > 10)
        return std::nullopt;
    long long magnitude = 0;
    for (; p != end; ++p) {
        // A byte beyond ASCII, read as negative, is no digit either.
        const unsigned digit = static_cast<unsigned>(*p) - u'0';
        if (digit > 9)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (magnitude > limit || (!negative && magnitude == limit))
        return std::nullopt;
    return static_cast<Int>(negative ? -magnitude : magnitude);
}

// Characters as the 16-bit lanes of one word, the first lowest.
template <std::size_t N>
constexpr std::uint64_t lanesOf(const char16_t* text)
{
    static_assert(N >= 1 && N <= 4);
    std::uint64_t lanes = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Memory order is lane order here: one load instead of N loads, shifts and ors.
        if (!std::is_constant_evaluated()) {
            std::memcpy(&lanes, text, N * sizeof(char16_t));
            return lanes;
        }
    }
    for (std::size_t i = 0; i < N; ++i)
        lanes |= std::uint64_t{text[i]} << (16 * i);
    return lanes;
}
// The same for bytes, each byte one character: spread into the lanes.
template <std::size_t N>
inline std::uint64_t lanesOf(const char* text)
{
    static_assert(N >= 1 && N <= 4);
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, text, N);  // the first byte lowest on a little-endian machine
    std::uint64_t lanes = bytes;
    lanes = (lanes | lanes << 16) & 0x0000'FFFF'0000'FFFFu;
    lanes = (lanes | lanes << 8) & 0x00FF'00FF'00FF'00FFu;
    return lanes;
}

// The number N lanes of ASCII digits make, or nullopt unless every lane is one, in a few
// operations rather than a loop.
template <std::size_t N>
constexpr std::optional<unsigned> laneDigits(std::uint64_t lanes)
{
    static_assert(N >= 1 && N <= 4, "up to 4 digits fit one lane");
    constexpr auto repeat = [](std::uint64_t lane) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < N; ++i)
            word |= lane << (16 * i);
        return word;
    };
    // A lane is a digit when lane - '0' is at most 9: below "0" it borrows and sets its top
    // bit, above "9" adding 0x7FF6 sets it.
    const std::uint64_t digits = lanes - repeat(u'0');
    if (((digits | (digits + repeat(0x7FF6))) & repeat(0x8000)) != 0)
        return std::nullopt;
    // One multiplication sums digit x 10^k into the top lane, below any carry.
    return static_cast<unsigned>((digits * 0x03E8'0064'000A'0001u >> (16 * (N - 1))) & 0xFFFF);
}

// The general rule, apart from the fast form, so that the fast form is small enough to be inlined.
template <typename Int, typename Char>
[[gnu::noinline]] std::optional<Int> parseIntegerApart(std::basic_string_view<Char> text)
{
    return parseInteger<Int, Char>(text);
}

template <typename Int, std::size_t N, typename Char>
inline std::optional<Int> parseFixedWidth(std::basic_string_view<Char> text)
{
    static_assert(N >= 2 && N <= 4, "up to 4 digits fit any 16-bit integer");
    if (text.size() != N)
        return parseIntegerApart<Int, Char>(text);
    // A sign counts as a leading "0".
    const bool sign = text[0] == '-' || text[0] == '+';
    const std::uint64_t lanes = lanesOf<N>(text.data());
    // Exact: with no blanks there is nothing to trim, leading zeros add nothing, and 9999 fits.
    if (const auto magnitude = laneDigits<N>(sign ? (lanes & ~std::uint64_t{0xFFFF}) | u'0' : lanes)) {
        const auto value = static_cast<Int>(*magnitude);
        return text[0] == '-' ? static_cast<Int>(-value) : value;
    }
    return parseIntegerApart<Int, Char>(text);  // blanks, other characters: the general rule
}

// parseLeadingNumber of every text but the usual seconds forms below.
[[nodiscard]] std::optional<double> parseLeadingNumberGeneral(std::u16string_view text);

// The nearest integer, halves to even, for |value| < 2^52: adding and taking away 2^52 leaves
// the rounding to the FPU's default mode, without a call of the maths library.
inline double nearestEven(double value)
{
    constexpr double shift = 0x1p52;
    return value >= 0 ? (value + shift) - shift : (value - shift) + shift;
}
}  // namespace detail

inline std::u16string_view NumberText::view() const noexcept
{
    return {m_chars.data() + m_first, kCapacity - m_first};
}
inline void NumberText::prepend(char16_t c) noexcept
{
    m_chars[--m_first] = c;
}
inline void NumberText::prepend(std::u16string_view text) noexcept
{
    for (std::size_t i = text.size(); i > 0; --i)
        prepend(text[i - 1]);  // a separator, mostly one character
}
inline void NumberText::prependDigits(unsigned long long magnitude) noexcept
{
    for (; magnitude > 0xFFFFFFFFu; magnitude /= 10)
        prepend(static_cast<char16_t>(u'0' + magnitude % 10));
    // The usual, small values in 32 bits, two digits a division.
    auto small = static_cast<std::uint32_t>(magnitude);
    for (; small >= 100; small /= 100)
        prependPair(small % 100);
    if (small >= 10)
        prependPair(small);
    else
        prepend(static_cast<char16_t>(u'0' + small));
}
inline void NumberText::prependPair(std::uint32_t pair) noexcept
{
    prepend(static_cast<char16_t>(detail::kDigitPairs[2 * pair + 1]));
    prepend(static_cast<char16_t>(detail::kDigitPairs[2 * pair]));
}

inline std::u16string_view substring(std::u16string_view text, std::size_t first, std::size_t length)
{
    return first == 0 || first > text.size() ? std::u16string_view{} : text.substr(first - 1, length);
}

inline std::optional<std::int16_t> parseInt16(std::u16string_view text)
{
    return detail::parseInteger<std::int16_t, char16_t>(text);
}

inline std::optional<std::int32_t> parseInt32(std::u16string_view text)
{
    return detail::parseInteger<std::int32_t, char16_t>(text);
}

template <typename Int, std::size_t N>
inline std::optional<Int> parseFixedWidth(std::u16string_view text)
{
    return detail::parseFixedWidth<Int, N, char16_t>(text);
}
template <typename Int, std::size_t N>
inline std::optional<Int> parseFixedWidth(std::string_view text)
{
    return detail::parseFixedWidth<Int, N, char>(text);
}

inline std::optional<bool> parseFlag(std::u16string_view text)
{
    if (text.size() != 1 || !detail::isDigit(text.front()))
        return std::nullopt;
    return text.front() != u'0';
}
inline std::optional<bool> parseFlag(std::string_view text)
{
    if (text.size() != 1 || !detail::isDigit(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    return text.front() != '0';
}

// Inline with the GPS seconds field's usual forms, which every frame has.
inline std::optional<double> parseLeadingNumber(std::u16string_view text)
{
    // "ssssss.fffff". Exact: the whole text is the number, its 11 digits an exact integer, and
    // the one division by 10^5 is the general path's.
    if (text.size() == 12 && text[6] == u'.') {
        const char16_t* s = text.data();
        const auto high = detail::laneDigits<4>(detail::lanesOf<4>(s));
        const auto middle = detail::laneDigits<2>(detail::lanesOf<2>(s + 4));
        const auto fraction = detail::laneDigits<4>(detail::lanesOf<4>(s + 7));
        const auto last = detail::laneDigits<1>(detail::lanesOf<1>(s + 11));
        if (high && middle && fraction && last) {
            const std::uint64_t whole = *high * 100ull + *middle;
            return static_cast<double>(whole * 100000 + *fraction * 10ull + *last) / 1e5;
        }
    } else if (text.size() == 12) {
        // Twelve digits without a point, as a placeholder frame often has. Exact: an integer
        // below 10^12, which a double holds, and the general path's value of it.
        const char16_t* s = text.data();
        const auto high = detail::laneDigits<4>(detail::lanesOf<4>(s));
        const auto middle = detail::laneDigits<4>(detail::lanesOf<4>(s + 4));
        const auto low = detail::laneDigits<4>(detail::lanesOf<4>(s + 8));
        if (high && middle && low)
            return static_cast<double>((*high * 10000ull + *middle) * 10000ull + *low);
    }
    return detail::parseLeadingNumberGeneral(text);
}

inline std::optional<std::int32_t> roundHalfEven(double value)
{
    // From 2^52 on every double is a whole number already.
    const double rounded = std::fabs(value) < 0x1p52 ? detail::nearestEven(value) : value;
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    if (!(rounded >= low && rounded <= high))
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

inline NumberText toDecimalText(std::int32_t value)
{
    NumberText text;
    // Unsigned, so that the magnitude of the minimum fits.
    text.prependDigits(value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                 : static_cast<std::uint32_t>(value));
    if (value < 0)
        text.prepend(u'-');
    return text;
}

inline char16_t* putDecimal(char16_t* out, std::int32_t value) noexcept
{
    if (value < 0)
        *out++ = u'-';
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    if (magnitude < 10000) {
        // Up to four digits, as every temperature field holds: all four made as one word, and
        // written from the first that is not a leading zero on.
        const std::size_t digits = magnitude < 10 ? 1 : magnitude < 100 ? 2 : magnitude < 1000 ? 3 : 4;
        const std::uint64_t lanes = std::uint64_t{detail::kDigitPairLanes[magnitude / 100]} |
                                    std::uint64_t{detail::kDigitPairLanes[magnitude % 100]} << 32;
        const std::uint64_t shown = lanes >> (16 * (4 - digits));
        std::memcpy(out, &shown, sizeof shown);
        return out + digits;
    }
    std::size_t digits = 1;
    for (std::uint32_t rest = magnitude; rest >= 10; rest /= 10)
        ++digits;
    char16_t* const end = out + digits;
    char16_t* p = end;
    for (; magnitude >= 100; magnitude /= 100) {
        const std::uint32_t pair = magnitude % 100;
        *--p = static_cast<char16_t>(detail::kDigitPairs[2 * pair + 1]);
        *--p = static_cast<char16_t>(detail::kDigitPairs[2 * pair]);
    }
    if (magnitude >= 10) {
        *--p = static_cast<char16_t>(detail::kDigitPairs[2 * magnitude + 1]);
        *--p = static_cast<char16_t>(detail::kDigitPairs[2 * magnitude]);
    } else {
        *--p = static_cast<char16_t>(u'0' + magnitude);
    }
    return end;
}

}  // namespace orvella
