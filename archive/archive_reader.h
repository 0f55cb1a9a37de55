#pragma once

#include <functional>
#include <string>

#include "chart/chart_data.h"

namespace orvella::chart {

// Whether the file is a regular file that starts as an SQLite database does ("SQLite format 3"
// and a zero byte): then it is read as an archive of orvella-decode, not as a log. Anything
// else (a FIFO, a pipe, a device) is not looked into, and is read as a log.
[[nodiscard]] bool looksLikeArchive(const std::string& file);

// The query readArchive makes, its parameters ?1 and ?2 the range in nanoseconds (not with
// `received`), then the satellites: for a check of the indexes it uses.
[[nodiscard]] std::string archiveQuery(const Selection& selection, bool received);

// Reads the frames of an archive that `selection` takes, through its indexes: by the true
// UTC (utc_ns), or with `received` by the reception time, in its order. Returns an empty
// string, or what went wrong ("not an archive of orvella-decode (...)", "not a regular file
// (a FIFO)", SQLite's reason); a file that is not an archive of ours, down to its last
// trigger or view (see archive_file.h), gives no sample, and so does a missing one.
[[nodiscard]] std::string readArchive(const std::string& file, const Selection& selection, bool received,
                                      const std::function<void(const Sample&)>& onSample);

}  // namespace orvella::chart
