#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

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

}  // namespace orvella
