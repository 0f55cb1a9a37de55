#include "text/terminal_text.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "text/ascii_blocks.h"
#include "text/utf8.h"

namespace orvella::text {
namespace {

constexpr bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// U+0020 to U+007E; a char is taken as the byte it holds.
template <typename Char>
constexpr bool isPrintableAscii(Char c)
{
    const auto u = static_cast<std::make_unsigned_t<Char>>(c);
    return u >= 0x20 && u < 0x7F;
}

}  // namespace

void appendTerminalSafe(std::string& out, std::string_view bytes)
{
    // Printable ASCII, the usual file name, is valid UTF-8 without controls: kept as it is.
    if (std::all_of(bytes.begin(), bytes.end(), isPrintableAscii<char>)) {
        out += bytes;
        return;
    }
    // Controls are judged on the decoded code points: a continuation byte from 0x80 to 0x9F (the
    // second byte of "М", "Ł" or "東") is part of a character, not a C1 control.
    for (std::size_t i = 0; i < bytes.size();) {
        const CodePoint d = decodeCodePoint(bytes.substr(i));
        if (d.length == 0 || isControl(d.c))
            appendCodePoint(out, 0xFFFD);
        else
            out += bytes.substr(i, d.length);
        i += std::max<std::size_t>(d.length, 1);  // a malformed byte is replaced on its own
    }
}

void appendTerminalSafe(std::string& out, std::u16string_view text)
{
    // Printable ASCII, the usual box text, needs no replacement: no copy of it is made.
    if (std::all_of(text.begin(), text.end(), isPrintableAscii<char16_t>)) {
        appendUtf8(out, text);
        return;
    }
    std::u16string clean(text);
    for (char16_t& c : clean)
        if (isControl(c))
            c = 0xFFFD;
    appendUtf8(out, clean);  // a lone surrogate becomes U+FFFD there
}

char* putTerminalSafe(char* p, std::u16string_view text, std::size_t readable)
{
    // Printable ASCII, the usual box text, is narrowed in blocks.
    std::size_t i = narrowPlainBlocks<0x7E>(p, text, readable);
    for (; i < text.size() && isPrintableAscii(text[i]); ++i)
        *p++ = static_cast<char>(text[i]);
    if (i < text.size()) {
        // From the first unit that is not printable ASCII on, which a surrogate pair never straddles.
        std::string rest;
        appendTerminalSafe(rest, text.substr(i));
        std::memcpy(p, rest.data(), rest.size());
        p += rest.size();
    }
    return p;
}

std::string terminalSafe(std::string_view bytes)
{
    std::string out;
    appendTerminalSafe(out, bytes);
    return out;
}

}  // namespace orvella::text
