/*
 * Converts between UTF-8 and UTF-16 and checks or repairs UTF-8. Strict decoding rests on
 * decodeCodePoint, which reports malformed input as length 0: decodeUtf8 then gives up, while
 * sanitizeUtf8 puts in U+FFFD and goes on. In the other direction appendUtf8 joins surrogate pairs
 * and hands code points to appendCodePoint, which encodes through putCodePoint. Text that is all
 * ASCII takes shortcuts that must give the same result as the general loops. No state is kept
 * between calls.
 */
#include "text/utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvella::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// The lead byte settles the length, its own payload bits and the smallest value that length may
// encode; the continuation bytes then add six bits each.
CodePoint decodeCodePoint(std::string_view bytes)
{
    const auto b0 = static_cast<std::uint8_t>(bytes[0]);
    if (b0 < 0x80)
        return {b0, 1};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only start overlong forms, and
    // 0xF5 on would exceed U+10FFFF, so none of them is a lead byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, c = b0 & 0x1Fu, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, c = b0 & 0x0Fu, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, c = b0 & 0x07u, minimum = 0x10000;
    } else {
        return {0, 0};
    }
    // Checked before the loop, so that a sequence cut off at the end is never read past the view.
    if (bytes.size() < length)
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if ((b & 0xC0) != 0x80)
            return {0, 0};
        // C3 A9: 0x03 shifted by six, or'ed with 0x29, gives U+00E9.
        c = (c << 6) | (b & 0x3Fu);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below 0x800; ED A0 80 to
    // the surrogate 0xD800; F4 90 80 80 to 0x110000.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, length};
}

bool isAscii(std::string_view bytes)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step, their top bits gathered; the last step overlaps the one before.
    if (bytes.size() >= 16) {
        __m128i any = _mm_setzero_si128();
        for (; i + 16 <= bytes.size(); i += 16)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i)));
        // With 20 bytes the loop reads 0 to 15 and this load 4 to 19; reading some bytes twice
        // does not change the or.
        any = _mm_or_si128(
            any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + bytes.size() - 16)));
        return _mm_movemask_epi8(any) == 0;
    }
#endif
    unsigned char any = 0;
    for (; i < bytes.size(); ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return any < 0x80;
}

bool decodeUtf8(std::string_view bytes, std::u16string& out)
{
#if defined(__SSE2__)
    // A line of ASCII, the usual case, checked and widened sixteen bytes a step, the last step
    // overlapping the one before; at the first other byte the general code below starts over.
    if (bytes.size() >= 16) {
        out.resize(bytes.size());
        const char* in = bytes.data();
        char16_t* to = out.data();
        const std::size_t size = bytes.size();
        const __m128i zero = _mm_setzero_si128();
        for (std::size_t i = 0;; i += 16) {
            // The last step is moved back to end exactly at the size, so nothing is read or
            // written outside either buffer; units written twice get the same value.
            const std::size_t at = i + 16 <= size ? i : size - 16;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
            if (_mm_movemask_epi8(v) != 0)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 8), _mm_unpackhi_epi8(v, zero));
            if (at + 16 == size)
                return true;
        }
    }
#endif
    // ASCII, the usual case, widened in one pass; the general decoder takes over at the first
    // other byte.
    out.resize(bytes.size());
    unsigned char any = 0;  // every byte or'ed together: one pass, in vector code
    for (char b : bytes)
        any |= static_cast<unsigned char>(b);
    if (any < 0x80) {
        std::transform(bytes.begin(), bytes.end(), out.begin(),
                       [](char b) { return static_cast<char16_t>(static_cast<unsigned char>(b)); });
        return true;
    }
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {  // eight at a time, as vector code
        unsigned high = 0;
        for (std::size_t k = 0; k < 8; ++k)
            high |= static_cast<std::uint8_t>(bytes[i + k]);
        // i stays at the start of this block, and the loop below takes the ASCII bytes that lead
        // it.
        if (high >= 0x80)
            break;
        for (std::size_t k = 0; k < 8; ++k)
            out[i + k] = static_cast<char16_t>(bytes[i + k]);
    }
    for (; i < bytes.size() && static_cast<std::uint8_t>(bytes[i]) < 0x80; ++i)
        out[i] = static_cast<char16_t>(bytes[i]);
    if (i == bytes.size())
        return true;
    // Cut back to the ASCII prefix, since the loop below appends.
    out.resize(i);
    while (i < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            out.push_back(static_cast<char16_t>(bytes[i++]));
            continue;
        }
        const CodePoint d = decodeCodePoint(bytes.substr(i));
        if (d.length == 0)
            return false;
        if (d.c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give 0xD83D, its lower ten
            // 0x200 give 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((d.c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((d.c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(d.c));
        }
        i += d.length;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view bytes)
{
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const CodePoint d = decodeCodePoint(bytes.substr(i));
        if (d.length == 0) {
            appendCodePoint(out, kReplacement);
            // One byte only, so that decoding resumes at the very next one: E2 82 41 becomes two
            // U+FFFD and then "A".
            ++i;
        } else {
            out.append(bytes.substr(i, d.length));
            i += d.length;
        }
    }
    return out;
}

// The value is encoded as given, without a check for surrogates; appendUtf8 replaces lone ones
// beforehand. U+20AC takes three bytes, E2 82 AC.
char* putCodePoint(char* p, char32_t c)
{
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<char>(0xF0 | (c >> 18));
        *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

void appendCodePoint(std::string& out, char32_t c)
{
    char bytes[4];
    out.append(bytes, putCodePoint(bytes, c));
}

void appendUtf8(std::string& out, std::u16string_view text)
{
    // An ASCII text, the usual one, is its own UTF-8: narrowed in one block.
    char16_t any = 0;  // every unit or'ed together: one pass, in vector code
    for (char16_t u : text)
        any |= u;
    if (any < 0x80) {
        // The text already in out is kept; the new bytes go behind it.
        const std::size_t size = out.size();
        out.resize(size + text.size());
        std::transform(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(size),
                       [](char16_t u) { return static_cast<char>(u); });
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            // The reverse of the split in decodeUtf8: 0xD83D 0xDE00 gives 0x10000 + 0xF400 +
            // 0x200, which is U+1F600.
            appendCodePoint(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Reached only after the pair test failed: a high surrogate without a low one behind
            // it, or a low one on its own. The unit that follows is still read normally.
            appendCodePoint(out, kReplacement);
        } else {
            appendCodePoint(out, u);
        }
    }
}

}  // namespace orvella::text
