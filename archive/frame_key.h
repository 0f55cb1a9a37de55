#pragma once

#include <cstddef>
#include <cstdint>

#include "records/frame_identity.h"

// The archive's key of a frame: a 64-bit hash of its identity (records/frame_identity.h), the
// same in every build and on every machine, so that archives made apart merge. Two frames may
// share a key: the writer then compares their identities and gives the later one the next free
// key (archive_writer.cpp).
namespace orvella::archive {

// FNV-1a 64 (offset basis 14695981039346656037, prime 1099511628211) over the identity's bytes:
// the station's UTF-8, a byte 0xFF (which UTF-8 never holds), then 0x00 without a reception
// instant or 0x01 and its nanoseconds as 8 bytes, least significant first, then the beacon
// line's UTF-8. As SQLite's signed 64-bit integer: the same 64 bits.
[[nodiscard]] std::uint64_t fnv1a64(const void* bytes, std::size_t size,
                                    std::uint64_t hash = 14695981039346656037u);
[[nodiscard]] std::int64_t frameKey(const records::FrameIdentity& identity);

}  // namespace orvella::archive
