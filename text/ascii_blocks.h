#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvella::text {

// Narrows the leading units of `text` to bytes at `p`, eight at a time, while every unit of a
// block lies in U+0020 to `Highest` and is none of `Excluded`; returns how many units it wrote,
// leaving the rest to a unit-by-unit path. Where `readable` units from text.data() may be read,
// a shorter last block is read whole. Up to 8 bytes may be written behind the end.
template <char16_t Highest, char16_t... Excluded>
std::size_t narrowPlainBlocks(char*& p, std::u16string_view text, std::size_t readable)
{
    static_assert(Highest < 0x80, "bytes are ASCII");
    std::size_t i = 0;
#if defined(__SSE2__)
    const std::size_t blocks =
        readable >= (text.size() + 7) / 8 * 8 ? (text.size() + 7) / 8 : text.size() / 8;
    for (std::size_t block = 0; block < blocks; ++block, i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        // Signed comparisons: units from 0x8000 on count as below 0x20, so they are caught too.
        __m128i bad = _mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)),
                                   _mm_cmpgt_epi16(v, _mm_set1_epi16(static_cast<short>(Highest))));
        ((bad = _mm_or_si128(bad, _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(Excluded))))), ...);
        const std::size_t lanes = std::min<std::size_t>(8, text.size() - i);
        const int lanesMask = (1 << (2 * lanes)) - 1;  // two mask bits per unit
        if ((_mm_movemask_epi8(bad) & lanesMask) != 0)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
        p += lanes;
    }
#else
    (void)p;
    (void)readable;
#endif
    return i;
}

}  // namespace orvella::text
