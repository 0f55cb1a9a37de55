#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvella {

// Copies a text of at most 64 bytes as a head and a tail block that may overlap, done inline:
// cheaper than a call of memmove for the few characters of a box, and never reading past the text.
inline void copyShort(void* destination, const void* source, std::size_t bytes)
{
    const auto* from = static_cast<const unsigned char*>(source);
    auto* to = static_cast<unsigned char*>(destination);
    const auto block = [&](auto size) {
#if defined(__GNUC__) && !defined(__clang__)
// GCC looks into the branches for larger sizes when it knows a text's length, though they
// cannot run for it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
        std::memcpy(to, from, size);
        std::memcpy(to + bytes - size, from + bytes - size, size);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    };
    if (bytes >= 32)
        block(std::integral_constant<std::size_t, 32>{});
    else if (bytes >= 16)
        block(std::integral_constant<std::size_t, 16>{});
    else if (bytes >= 8)
        block(std::integral_constant<std::size_t, 8>{});
    else if (bytes >= 4)
        block(std::integral_constant<std::size_t, 4>{});
    else if (bytes == 2)
        std::memcpy(to, from, 2);
}

// Widens `count` ASCII bytes, at most 16, to UTF-16 characters: two blocks that may overlap,
// as copyShort, never reading past the bytes.
inline void widenShort(char16_t* destination, const char* source, std::size_t count)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    if (count >= 8) {
        const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
        const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + count - 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm_unpacklo_epi8(head, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + count - 8), _mm_unpacklo_epi8(tail, zero));
        return;
    }
    if (count >= 4) {
        std::int32_t head = 0;
        std::int32_t tail = 0;
        std::memcpy(&head, source, 4);
        std::memcpy(&tail, source + count - 4, 4);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(head), zero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + count - 4),
                         _mm_unpacklo_epi8(_mm_cvtsi32_si128(tail), zero));
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i)
        destination[i] = static_cast<unsigned char>(source[i]);
}

}  // namespace orvella
