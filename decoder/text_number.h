#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text and number conversions of the beacon decoder. "Blanks" are spaces and tabs.
namespace orvella {

// The characters from the 1-based position `first` for `length`; clipped at the text's end.
[[nodiscard]] inline std::u16string_view substring(std::u16string_view text, std::size_t first,
                                                   std::size_t length)
{
    return first == 0 || first > text.size() ? std::u16string_view{} : text.substr(first - 1, length);
}

// Optional blanks, an optional sign, one or more ASCII digits, optional blanks.
// nullopt for any other text (fractions, exponents, group separators, inner blanks) or out of range.
[[nodiscard]] std::optional<std::int16_t> parseInt16(std::u16string_view text);
[[nodiscard]] std::optional<std::int32_t> parseInt32(std::u16string_view text);

// "0" is false, "1" to "9" are true; nullopt for any other text.
[[nodiscard]] std::optional<bool> parseFlag(std::u16string_view text);

// The number at the start of the text: blanks, a sign, digits, "." and digits ("." whatever
// the region, no exponent). A text without a leading number gives 0; nullopt only when the
// number is too large for a double.
[[nodiscard]] std::optional<double> parseLeadingNumber(std::u16string_view text);

// The nearest integer, halves to even; nullopt outside the 32-bit range and for NaN.
[[nodiscard]] std::optional<std::int32_t> roundHalfEven(double value);

// The number pattern "#.##": rounded to two decimals, trailing zeros and a bare separator
// dropped, a leading zero kept below 1, never "-0".
[[nodiscard]] std::u16string formatTwoDecimals(double value, std::u16string_view separator);

// Digits without leading zeros, "-" before a negative value.
[[nodiscard]] std::u16string toDecimalText(std::int32_t value);

}  // namespace orvella
