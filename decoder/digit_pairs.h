#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace orvella::detail {

// "00" to "99": the two digits of 0 to 99 a lookup, rather than a division each.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// "00" to "99" as two 16-bit characters in one word, the first in the low half: memory order on
// a little-endian machine, which every target of this program is.
inline constexpr auto kDigitPairLanes = [] {
    std::array<std::uint32_t, 100> lanes{};
    for (std::size_t i = 0; i < lanes.size(); ++i)
        lanes[i] = static_cast<std::uint32_t>(kDigitPairs[2 * i]) |
                   static_cast<std::uint32_t>(kDigitPairs[2 * i + 1]) << 16;
    return lanes;
}();
static_assert(std::endian::native == std::endian::little, "kDigitPairLanes is in memory order");

}  // namespace orvella::detail
