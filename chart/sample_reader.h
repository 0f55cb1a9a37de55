#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "chart/telemetry_series.h"
#include "records/line_report.h"
#include "timescale/leap_seconds.h"

namespace orvella::chart {

// The beacon line's hash, of 64 bits, that tells a beacon heard again (Sample::beacon): ten
// million beacons meet by chance once in some 10^5 charts. Never 0. Within one run only.
[[nodiscard]] std::uint64_t beaconHash(std::string_view beacon);

// Takes one input line: a JSON record of orvella-decode (a line whose first character other
// than a blank is "{"), or a beacon line, which is decoded here by the one decoder.
class SampleReader {
public:
    // `received`: the axis time is the station's reception time (a beacon line's prefix, a
    // record's "received"), else the frame's UTC time. Beacon lines may carry the prefix
    // either way.
    explicit SampleReader(bool received = false) : m_received(received) {}

    // nullopt for a line that gives no sample: not a frame, a frame without the axis time (true UTC, or the
    // reception time), or a JSON line that is not such a record.
    [[nodiscard]] std::optional<Sample> read(std::string_view line);

private:
    bool m_received;
    const timescale::LeapSeconds& m_leapSeconds = timescale::LeapSeconds::system();
    records::LineDecoder m_decoder{true};
};

}  // namespace orvella::chart
