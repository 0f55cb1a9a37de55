#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace orvella::records {

// A number's text in its plain form: no plus sign, no leading or trailing zeros, "0" for zero.
struct DecimalText {
    std::array<char, 64> chars{};  // only [first, first + size) is the text; 32 may be read from first
    std::size_t first = 0;
    std::size_t size = 0;
    [[nodiscard]] std::string_view view() const { return {chars.data() + first, size}; }
};
// The plain form of the number at the start of `text` (blanks, sign, digits, "." and digits;
// "0" where there is none), or with `whole` of the whole text, false unless it is optional
// blanks, a sign, digits with an optional fraction, and blanks. A correctly rounded read of
// the plain form gives the very double that parseLeadingNumber (or parseDecimal) reads from
// the text, so the value is written exactly without a conversion to binary and back. False
// also for a text longer than 30 characters.
[[nodiscard]] bool plainDecimal(std::u16string_view text, bool whole, DecimalText& out);
// The same, faster where `readable` characters from text.data() may be read.
[[nodiscard]] bool plainDecimal(std::u16string_view text, bool whole, DecimalText& out, std::size_t readable);

}  // namespace orvella::records
