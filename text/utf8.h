#pragma once

#include <string>
#include <string_view>

namespace orvella::text {

// The code point that starts `bytes` (not empty) and how many bytes it takes; length 0 where
// those bytes are malformed UTF-8, as decodeUtf8 judges them.
struct CodePoint {
    char32_t c;
    std::size_t length;
};
[[nodiscard]] CodePoint decodeCodePoint(std::string_view bytes);

// Strict UTF-8 to UTF-16 into `out`; false for malformed input (an overlong form, a surrogate,
// a value beyond U+10FFFF, a cut sequence), with `out` then unspecified.
[[nodiscard]] bool decodeUtf8(std::string_view bytes, std::u16string& out);

// Every byte below 0x80: the text is ASCII, each byte one character.
[[nodiscard]] bool isAscii(std::string_view bytes);

// UTF-8 to UTF-8 with every malformed byte replaced by U+FFFD: for file names.
[[nodiscard]] std::string sanitizeUtf8(std::string_view bytes);

// Appends UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
void appendUtf8(std::string& out, std::u16string_view text);

// Appends one code point as UTF-8.
void appendCodePoint(std::string& out, char32_t c);
// Writes one code point as UTF-8 at `p` (at most 4 bytes); returns the end.
char* putCodePoint(char* p, char32_t c);

}  // namespace orvella::text
