#pragma once

#include <optional>
#include <string_view>

#include "line_report.h"
#include "telemetry_series.h"

namespace orvella::chart {

// Takes one input line: a JSON record of orvella-decode (a line whose first character other
// than a blank is "{"), or a beacon line, which is decoded here by the one decoder.
class SampleReader {
public:
    // nullopt for a line that gives no sample: not a frame, a frame without its UTC time,
    // or a JSON line that is not such a record.
    [[nodiscard]] std::optional<Sample> read(std::string_view line);

private:
    beaconlog::LineDecoder m_decoder;
};

}  // namespace orvella::chart
