#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_schema.h"
#include "timescale/time_option.h"

namespace orvella::archive {

// Whether the file is a regular file that starts as an SQLite database does ("SQLite format 3"
// and a zero byte): then it is read as an archive of orvella-decode, not as a log. Anything
// else (a FIFO, a pipe, a device) is not looked into, and is read as a log.
[[nodiscard]] bool looksLikeArchive(const std::string& file);

// Which frames to take: a time range and a choice of satellites, by the programs' one rule.
using FrameRange = timescale::FrameRange;

// Which frames of an archive to read, and which of their columns.
struct Query : FrameRange {
    // The time read, and ranged, is the reception time (the frames that have one, in its
    // order), else the true UTC (utc_ns).
    bool received = false;
    std::vector<std::string_view> columns;  // record keys, read in this order
};

// One frame as read: its satellite (empty where it has none), its time in seconds since 1970,
// its beacon line (records::beaconOf's, so that one beacon heard by several stations is known
// as one), and for each of the query's columns whether it holds a number, and which.
struct Frame {
    std::string satellite;
    double time = 0;
    std::string frame;
    std::vector<double> values;
    std::vector<bool> present;
};

// The query readArchive makes of an archive of `version`, its parameters ?1 and ?2 the range in
// nanoseconds (not with `received` in version 1, which has no received_ns), then the
// satellites: for a check of the indexes it uses.
[[nodiscard]] std::string archiveQuery(const Query& query, std::int64_t version = kSchemaVersion);

// Reads the frames of an archive that `query` takes, through its indexes: by the true UTC
// (utc_ns), or with `received` by the reception time, in its order. An archive of version 1
// is read as it is, with the same answers. Returns an empty string,
// or what went wrong ("not an archive of orvella-decode (...)", "not a regular file (a FIFO)",
// SQLite's reason); a file that is not an archive of ours, down to its last trigger or view
// (see archive_file.h), gives no frame, and so does a missing one.
[[nodiscard]] std::string readArchive(const std::string& file, const Query& query,
                                      const std::function<void(const Frame&)>& onFrame);

// One frame of an archive as the line it was: its file, line and station as stored, and the
// line as read (the reception time as written, and the beacon line).
struct ArchivedLine {
    std::string_view file;
    std::uint64_t line = 0;
    std::string_view station;  // empty: none
    std::string_view text;
};

// The query readArchiveLines makes of an archive of `version`: ?1 and ?2 the range in
// nanoseconds where it has times, ?3 the station where one is given, then the satellites.
[[nodiscard]] std::string archiveLinesQuery(const FrameRange& range, bool station,
                                            std::int64_t version = kSchemaVersion);

// Gives the frames of the archive at `file` that `range` takes by their true UTC (utc_ns) and
// satellite, and only those of `station` where it is not empty, in the order of utc_ns through
// its index (the frames without a time first, where no time range is asked for), each as its
// line; `onLine` returns false to stop. An archive of version 1 is read as it is. Returns an
// empty string, or what went wrong, as readArchive().
[[nodiscard]] std::string readArchiveLines(const std::string& file, const FrameRange& range,
                                           const std::string& station,
                                           const std::function<bool(const ArchivedLine&)>& onLine);

}  // namespace orvella::archive
