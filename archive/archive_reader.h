#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::archive {

// Whether the file is a regular file that starts as an SQLite database does ("SQLite format 3"
// and a zero byte): then it is read as an archive of orvella-decode, not as a log. Anything
// else (a FIFO, a pipe, a device) is not looked into, and is read as a log.
[[nodiscard]] bool looksLikeArchive(const std::string& file);

// Which frames to take: a time range and a choice of satellites. The chart takes the frames of
// its logs by the same rule (chart::Selection).
struct FrameRange {
    std::optional<double> from;  // seconds since 1970, inclusive
    std::optional<double> to;
    std::set<std::string> satellites;  // empty: all
    // Whether a frame of `satellite` (empty where it has none) at `time` lies in the range.
    [[nodiscard]] bool takes(double time, const std::string& satellite) const;
};

// Which frames of an archive to read, and which of their columns.
struct Query : FrameRange {
    // The time read, and ranged, is the reception time (the frames that have one, in its
    // order), else the true UTC (utc_ns).
    bool received = false;
    std::vector<std::string_view> columns;  // record keys, read in this order
};

// One frame as read: its satellite (empty where it has none), its time in seconds since 1970,
// and for each of the query's columns whether it holds a number, and which.
struct Frame {
    std::string satellite;
    double time = 0;
    std::vector<double> values;
    std::vector<bool> present;
};

// The query readArchive makes, its parameters ?1 and ?2 the range in nanoseconds (not with
// `received`), then the satellites: for a check of the indexes it uses.
[[nodiscard]] std::string archiveQuery(const Query& query);

// Reads the frames of an archive that `query` takes, through its indexes: by the true UTC
// (utc_ns), or with `received` by the reception time, in its order. Returns an empty string,
// or what went wrong ("not an archive of orvella-decode (...)", "not a regular file (a FIFO)",
// SQLite's reason); a file that is not an archive of ours, down to its last trigger or view
// (see archive_file.h), gives no frame, and so does a missing one.
[[nodiscard]] std::string readArchive(const std::string& file, const Query& query,
                                      const std::function<void(const Frame&)>& onFrame);

}  // namespace orvella::archive
