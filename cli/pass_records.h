#pragma once

#include <memory>
#include <string>

#include "passes/pass_finder.h"
#include "records/output_buffer.h"
#include "records/report_writer.h"

// orvella-decode --passes: one record per pass, in each format. JSON's members, in order:
// satellite, station (null without --station), aos, los (ISO 8601 in UTC, to the nanosecond),
// frames, duration (seconds), full, no_housekeeping, stopped, max_elevation (with a station's
// location), then KEY_min and KEY_max for every numeric key (null where no frame had the value),
// and with limits the states reached, `"limits":{"battery_voltage":["red_low"]}`. CSV has the
// same columns (the states as "battery_voltage=red_low battery_voltage=yellow_low"), the line
// protocol a point of the measurement orvella_pass at the AOS, the text report a block a pass.
namespace orvella::cli {

// The shortest text that reads back as `value`, without an exponent where that takes at most 32
// characters; "" for NaN. The passes' numbers and the ground track's coordinates.
[[nodiscard]] std::string numberText(double value);

class PassWriter {
public:
    virtual ~PassWriter() = default;
    virtual void begin(records::OutputBuffer& out) = 0;
    virtual void write(records::OutputBuffer& out, const passes::Pass& pass) = 0;
};

// `located`: the passes have a highest elevation; `limits`: the states reached.
[[nodiscard]] std::unique_ptr<PassWriter> makePassWriter(records::Format format, bool located, bool limits);

}  // namespace orvella::cli
