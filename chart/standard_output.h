#pragma once

#include <string_view>

namespace orvella::chart {

// Writes `text` whole to standard output, as orvella-decode writes its help. Returns the exit
// status: 0 when written, or when the reader had closed the pipe; 2 after any other write
// error, which is reported on standard error.
[[nodiscard]] int writeStandardOutput(std::string_view text);

}  // namespace orvella::chart
