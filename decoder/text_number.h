#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Text and number conversions of the beacon decoder. "Blanks" are spaces and tabs.
namespace orvella {

// A number's text, held in place without allocating; written from its end backwards. Its
// view() lives as long as the object: keep the object, not just the view, past a statement.
class NumberText {
public:
    // The largest double in fixed notation with two decimals, a sign and a separator of 8.
    static constexpr std::size_t kCapacity = 328;

    // The characters prepended so far, first to last.
    [[nodiscard]] std::u16string_view view() const noexcept;
    // `c` at the front; the caller keeps the whole text within kCapacity characters.
    void prepend(char16_t c) noexcept;
    void prepend(std::u16string_view text) noexcept;
    // The digits of `magnitude`, at the front, without leading zeros ("0" for 0).
    void prependDigits(unsigned long long magnitude) noexcept;

private:
    void prependPair(std::uint32_t pair) noexcept;  // 0 to 99, with a leading zero below 10

    std::array<char16_t, kCapacity> m_chars;  // only [m_first, end) is ever read
    std::size_t m_first = kCapacity;
};

// The characters from the 1-based position `first` for `length`; clipped at the text's end,
// empty for `first` 0 or past the end.
[[nodiscard]] inline std::u16string_view substring(std::u16string_view text, std::size_t first,
                                                   std::size_t length);

// Optional blanks, an optional sign, one or more ASCII digits, optional blanks.
// nullopt for any other text (fractions, exponents, group separators, inner blanks) or out of range.
[[nodiscard]] inline std::optional<std::int16_t> parseInt16(std::u16string_view text);
[[nodiscard]] inline std::optional<std::int32_t> parseInt32(std::u16string_view text);

// What parseInt16 (Int std::int16_t) or parseInt32 (std::int32_t) gives for the same text, any
// text; fastest for exactly N characters (2 to 4), as a frame's short integer fields are: N
// digits, or a sign and N - 1 digits, read as one word without a loop.
template <typename Int, std::size_t N>
[[nodiscard]] inline std::optional<Int> parseFixedWidth(std::u16string_view text);
// The same for bytes, each byte one character (a line of ASCII read without widening).
template <typename Int, std::size_t N>
[[nodiscard]] inline std::optional<Int> parseFixedWidth(std::string_view text);

// "0" is false, "1" to "9" are true; nullopt for any other text. Also for a text of bytes,
// each byte one character (a line of ASCII read without widening).
[[nodiscard]] inline std::optional<bool> parseFlag(std::u16string_view text);
[[nodiscard]] inline std::optional<bool> parseFlag(std::string_view text);

// The number at the start of the text: blanks, a sign, digits, "." and digits ("." whatever
// the region, no exponent). A text without a leading number gives 0; nullopt only when the
// number is too large for a double.
[[nodiscard]] inline std::optional<double> parseLeadingNumber(std::u16string_view text);

// Optional blanks, an optional sign, digits with an optional fraction ("12", "-0.5", "+3.",
// ".25"), optional blanks, read correctly rounded; nullopt for any other text (inner blanks,
// exponents, group separators, a comma) and for a number too large for a double.
[[nodiscard]] std::optional<double> parseDecimal(std::u16string_view text);

// The nearest integer, halves to even; nullopt outside the 32-bit range and for NaN.
[[nodiscard]] inline std::optional<std::int32_t> roundHalfEven(double value);

// The number pattern "#.##": rounded to two decimals, trailing zeros and a bare separator
// dropped, a leading zero kept below 1, never "-0". A separator longer than 8 is cut to 8.
[[nodiscard]] NumberText formatTwoDecimals(double value, std::u16string_view separator);

// Digits without leading zeros, "-" before a negative value.
[[nodiscard]] inline NumberText toDecimalText(std::int32_t value);

// The text toDecimalText gives, written at `out` (at most 11 characters, and 8 bytes are written
// whatever the length); returns its end. No temporary: the decoder writes a temperature straight
// into its slot.
inline char16_t* putDecimal(char16_t* out, std::int32_t value) noexcept;

}  // namespace orvella

// End of public API. Implementation details follow, in a header of their own: the inline
// definitions, which let the decoder keep its results in registers.
#include "decoder/text_number_detail.h"
