/*
 * Turns a frame's identity into its key by carrying one running hash through station, reception
 * instant and beacon line, without joining them in a buffer.
 */
#include "archive/frame_key.h"

#include <array>

namespace orvella::archive {

std::uint64_t fnv1a64(const void* bytes, std::size_t size, std::uint64_t hash)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 1099511628211u;
    }
    return hash;
}

std::int64_t frameKey(const records::FrameIdentity& identity)
{
    std::uint64_t hash = fnv1a64(identity.station.data(), identity.station.size());
    // Without an instant only these two bytes are hashed, so a missing instant feeds in other
    // bytes than instant 0.
    std::array<unsigned char, 10> received{0xFF, 0x00};
    std::size_t size = 2;
    if (identity.receivedNs) {
        received[1] = 0x01;
        const auto ns = static_cast<std::uint64_t>(*identity.receivedNs);
        // Shifts, unlike a memory copy, give the same order on any machine.
        for (int i = 0; i < 8; ++i)
            received[size++] = static_cast<unsigned char>(ns >> (8 * i));
    }
    hash = fnv1a64(received.data(), size, hash);
    hash = fnv1a64(identity.beacon.data(), identity.beacon.size(), hash);
    return static_cast<std::int64_t>(hash);
}

}  // namespace orvella::archive
