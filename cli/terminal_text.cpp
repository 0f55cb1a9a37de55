#include "terminal_text.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvella::cli {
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
    const std::string valid = sanitizeUtf8(bytes);
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto b = static_cast<unsigned char>(valid[i]);
        // C1 controls are U+0080 to U+009F: the two bytes C2 80 to C2 9F.
        const bool c1 = b == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) <= 0x9F;
        if (isControl(b) || c1) {
            appendCodePoint(out, 0xFFFD);
            i += c1 ? 1 : 0;
        } else {
            out += valid[i];
        }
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
    std::size_t i = 0;
#if defined(__SSE2__)
    // Printable ASCII, the usual box text, narrowed eight units at a time, also a shorter last
    // block where it may be read whole.
    const std::size_t blocks =
        readable >= (text.size() + 7) / 8 * 8 ? (text.size() + 7) / 8 : text.size() / 8;
    for (std::size_t block = 0; block < blocks; ++block, i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // Signed comparisons: units from 0x8000 on count as below 0x20, so they are caught too.
        const __m128i bad =
            _mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)), _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7E)));
        const std::size_t lanes = std::min<std::size_t>(8, text.size() - i);
        const int lanesMask = (1 << (2 * lanes)) - 1;  // two mask bits per unit
        if ((_mm_movemask_epi8(bad) & lanesMask) != 0)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
        p += lanes;
    }
#endif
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

}  // namespace orvella::cli
