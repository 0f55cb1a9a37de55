#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "records/line_report.h"

// Which records are one. A beacon, one sending of a satellite, is its beacon line: the 122
// characters carry the satellite and its GPS time, so every station that heard it without a bit
// error holds the same line. A frame, one reception of a beacon, is its station, its reception
// instant and its beacon line, whatever the notation of the reception time ("…T00:01:20Z",
// "…T02:01:20+02:00" and Unix seconds are one instant). Every program asks here.
namespace orvella::records {

struct FrameIdentity {
    std::string_view station;                // "" where none was given
    std::optional<std::int64_t> receivedNs;  // UTC nanoseconds since 1970; none without a reception time
    std::string_view beacon;                 // the beacon line, UTF-8
    friend bool operator==(const FrameIdentity&, const FrameIdentity&) = default;
};

// Of a record whose outcome is a frame (not NotAFrame).
[[nodiscard]] inline std::string_view beaconOf(const LineRecord& record)
{
    return record.frame;
}
[[nodiscard]] inline FrameIdentity frameIdentityOf(const LineRecord& record, std::string_view station)
{
    std::optional<std::int64_t> received;
    if (record.received)
        received = record.received->instant().time_since_epoch().count();
    return {station, received, beaconOf(record)};
}

}  // namespace orvella::records
