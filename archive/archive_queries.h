#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archive_schema.h"

struct sqlite3_stmt;

// The reads of orvella-serve's console: what it asks of an archive, each through its indexes or
// its rowids, on a connection of the caller's that archive_file.h opened to read. Every value is
// bound as a parameter; a column is named in SQL only after it was found among the schema's.
// Each function gives SQLite's reason of a failure in `why` (empty on success).
namespace orvella::archive {

// The numeric columns, in the order of the limits keys: each integer or number field's key,
// behind a voltage its count's, and behind z the position's (latitude, longitude, altitude).
namespace detail {
constexpr bool isNumeric(const records::Column& column)
{
    using records::Source;
    return (column.type == records::ColumnType::Integer || column.type == records::ColumnType::Number) &&
           (column.source == Source::Member || column.source == Source::Count ||
            column.source == Source::Position);
}
}  // namespace detail
inline constexpr std::size_t kNumericCount = [] {
    std::size_t n = 0;
    for (const records::Column& column : kArchived)
        if (detail::isNumeric(column))
            ++n;
    return n;
}();
inline constexpr std::array<std::string_view, kNumericCount> kNumericColumns = [] {
    std::array<std::string_view, kNumericCount> keys{};
    std::size_t n = 0;
    for (const records::Column& column : kArchived)
        if (detail::isNumeric(column))
            keys.at(n++) = column.key;
    return keys;
}();
// kNumericColumns' index of a name; nullopt for any other text.
[[nodiscard]] std::optional<std::size_t> numericColumn(std::string_view name);

inline constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// Opens the archive at `path` to read and checks that it is one of ours (archive_file.h's
// inspect); nullptr with the reason ("not an archive of orvella-decode (it holds a trigger
// ...)") otherwise. Waits up to `busyMs` for a writer's lock.
[[nodiscard]] Database openOurs(const std::string& path, std::string& why, int busyMs = 5000);

// One stored frame, as the console shows it.
struct FrameRow {
    std::int64_t id = 0;  // the rowid: rows are numbered in the order they were added
    std::string satellite, station, received, utc, outcome, mode;
    std::optional<std::int64_t> utcNs;       // true UTC, nanoseconds since 1970
    std::optional<std::int64_t> receivedNs;  // the reception instant, nanoseconds since 1970
    std::optional<bool> crosslink, thruster;
    std::array<double, kNumericCount> values{};  // kNull where the column is NULL
};

// The satellites the archive holds frames of, in order of their names: one index seek each.
[[nodiscard]] std::vector<std::string> satelliteNames(sqlite3* db, std::string& why);
// The stations, in order of their names, the empty name of frames without one among them. The
// station has no index: a scan of the table, for the Export page's choice.
[[nodiscard]] std::vector<std::string> stationNames(sqlite3* db, std::string& why);

// A satellite's frame of the latest true UTC not after `notAfterNs`, so that a stray time in
// the future (a bit error in the week) is not taken for its last frame; among frames of the
// same instant, the one added last. nullopt where it has none.
[[nodiscard]] std::optional<FrameRow> lastFrame(sqlite3* db, std::string_view satellite,
                                                std::int64_t notAfterNs, std::string& why);

// The rows added after rowid `after`, in rowid order, at most `limit`; the greatest rowid.
[[nodiscard]] std::vector<FrameRow> rowsAfter(sqlite3* db, std::int64_t after, std::size_t limit,
                                              std::string& why);
[[nodiscard]] std::int64_t lastRowId(sqlite3* db, std::string& why);

// One pixel column of a series: the frames of [from + index * step, from + (index + 1) * step).
struct SeriesColumn {
    std::int64_t index = 0;
    double minimum = 0, maximum = 0;
    std::int64_t frames = 0;  // with a value
};
// A satellite's values of one numeric column (kNumericColumns' index) over [fromNs, toNs], the
// least and greatest of each column `stepNs` wide, in order: one statement over the
// satellite-time index, grouped as it reads.
[[nodiscard]] std::vector<SeriesColumn> seriesColumns(sqlite3* db, std::string_view satellite,
                                                      std::size_t column, std::int64_t fromNs,
                                                      std::int64_t toNs, std::int64_t stepNs,
                                                      std::string& why);
// The statement seriesColumns runs, for a check of the index it uses.
[[nodiscard]] std::string seriesQuery(std::size_t column);

// Which frames: of these satellites and stations (empty: all), with a true UTC in [fromNs, toNs].
struct Selection {
    std::vector<std::string> satellites, stations;
    std::int64_t fromNs = std::numeric_limits<std::int64_t>::min();
    std::int64_t toNs = std::numeric_limits<std::int64_t>::max();
};

// A frame as orvella-decode read it: where it came from and its line, to decode again.
struct StoredLine {
    std::int64_t id = 0;
    std::string file, station, received;  // received: empty where the frame has none
    std::string raw;                      // the line as read: what came before the beacon line, and it
    std::uint64_t line = 0;
};

// Reads the frames of a selection in the order of their true UTC (then of their rowids),
// through the time index or, with satellites chosen, the satellite-time index; a batch at a
// time, so that an export can be written as it is read.
class LineCursor {
public:
    // `newestFirst`: from the latest time back.
    LineCursor(sqlite3* db, const Selection& selection, bool newestFirst = false);
    ~LineCursor();
    LineCursor(const LineCursor&) = delete;
    LineCursor& operator=(const LineCursor&) = delete;
    // The next line; false at the end or on an error (then error() says what).
    [[nodiscard]] bool next(StoredLine& line);
    [[nodiscard]] const std::string& error() const { return m_error; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
    std::string m_error;
};
// The statement a LineCursor runs, for a check of the index it uses.
[[nodiscard]] std::string lineQuery(const Selection& selection, bool newestFirst);

// One received position of a satellite, as the archive keeps it.
struct TrackPoint {
    std::int64_t utcNs = 0;
    double latitude = 0, longitude = 0;  // degrees, WGS84
    double altitude = 0;                 // metres above the ellipsoid
    std::string_view station;            // valid during the call
};
// A satellite's frames in [fromNs, toNs] that have a position, in time order.
[[nodiscard]] bool trackPoints(sqlite3* db, std::string_view satellite, std::int64_t fromNs,
                               std::int64_t toNs, const std::function<void(const TrackPoint&)>& onPoint,
                               std::string& why);

}  // namespace orvella::archive
