/*
 * Answers queries on an archive through SQLite and copies the rows into plain values. A caller
 * gets its connection from openOurs, which lets through nothing but a file that inspect finds to
 * be this program's own, and passes it to the query functions, which borrow it. Those prepare a
 * statement, bind its parameters and step it until SQLITE_DONE. A successful prepare clears the
 * reason text and a failed step fills it, so an empty result with an empty reason means that no
 * row matched. LineCursor keeps its statement between calls, so it must be destroyed before the
 * connection is closed.
 */
#include "archive/archive_queries.h"

#include <algorithm>

#include <sqlite3.h>

namespace orvella::archive {
namespace {

struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Null with SQLite's message in `why` on failure. Clearing `why` on success matters: callers
// return what they have read, and their own callers tell a failure from an empty result by this
// text alone.
Statement prepare(sqlite3* db, const std::string& sql, std::string& why)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db);
        sqlite3_finalize(raw);
        return nullptr;
    }
    why.clear();
    return Statement(raw);
}

void bindText(sqlite3_stmt* statement, int parameter, std::string_view text)
{
    // An empty view may hold a null pointer, which SQLite would bind as NULL, and a comparison
    // with NULL matches no row; "" keeps it an empty text. SQLITE_TRANSIENT makes SQLite copy the
    // text, so the view need not outlive this call.
    sqlite3_bind_text(statement, parameter, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

std::string textAt(sqlite3_stmt* statement, int column)
{
    // The text is asked for before its size, because sqlite3_column_text may convert the value and
    // so change the byte count. NULL becomes an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

// The names a column holds, one seek of its index each: the smallest, then the smallest after
// it, and so on (SQLite has no skip scan of its own for DISTINCT).
std::vector<std::string> distinctOf(sqlite3* db, const char* column, std::string& why)
{
    // With the names A and B the steps give A, B, then NULL: the inner IS NOT NULL ends the
    // recursion there and the outer one drops that row. An empty table gives NULL at once, so no
    // names. `column` goes into the SQL as it is, so it must be a fixed column name, never outside
    // text.
    const std::string sql = std::string("WITH RECURSIVE names(name) AS (SELECT min(") + column +
                            ") FROM frames UNION ALL SELECT (SELECT min(" + column + ") FROM frames WHERE " +
                            column + " > names.name) FROM names WHERE names.name IS NOT NULL) " +
                            "SELECT name FROM names WHERE name IS NOT NULL";
    std::vector<std::string> names;
    const Statement select = prepare(db, sql, why);
    if (!select)
        return names;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
        names.push_back(textAt(select.get(), 0));
    // Names read before a failure are still returned, so `why` has to be checked even where the
    // list is not empty.
    if (rc != SQLITE_DONE)
        why = sqlite3_errmsg(db);
    return names;
}

// The columns of a FrameRow, in the order rowOf reads them.
std::string frameColumns()
{
    std::string columns =
        "rowid, satellite, station, received, utc, outcome, mode, utc_ns, crosslink, thruster, received_ns";
    for (const std::string_view name : kNumericColumns)
        columns += ", " + std::string(name);
    return columns;
}
// The fixed columns of frameColumns() take 0 to 10, so the kNumericColumns start at 11. A column
// added to the fixed ones moves this number and the indexes in rowOf.
constexpr int kFirstNumeric = 11;

FrameRow rowOf(sqlite3_stmt* s)
{
    FrameRow row;
    row.id = sqlite3_column_int64(s, 0);
    row.satellite = textAt(s, 1);
    row.station = textAt(s, 2);
    row.received = textAt(s, 3);
    row.utc = textAt(s, 4);
    row.outcome = textAt(s, 5);
    row.mode = textAt(s, 6);
    // SQLite reads NULL as 0, which would pass for a real time in 1970; the type check leaves the
    // field at its default instead. The flags and the received time below are treated alike.
    if (sqlite3_column_type(s, 7) == SQLITE_INTEGER)
        row.utcNs = sqlite3_column_int64(s, 7);
    for (const auto& [column, flag] : {std::pair{8, &row.crosslink}, std::pair{9, &row.thruster}})
        if (sqlite3_column_type(s, column) == SQLITE_INTEGER)
            *flag = sqlite3_column_int64(s, column) != 0;
    if (sqlite3_column_type(s, 10) == SQLITE_INTEGER)
        row.receivedNs = sqlite3_column_int64(s, 10);
    for (std::size_t i = 0; i < kNumericCount; ++i) {
        const int column = kFirstNumeric + static_cast<int>(i);
        const int type = sqlite3_column_type(s, column);
        // A whole number may be stored as an integer, so both numeric types count; NULL or a text
        // would otherwise read as 0.0, a believable measurement.
        row.values[i] =
            type == SQLITE_INTEGER || type == SQLITE_FLOAT ? sqlite3_column_double(s, column) : kNull;
    }
    return row;
}

// "?1, ?2, ..." from `first` on, for `count` names.
std::string parameters(int first, std::size_t count)
{
    std::string list;
    for (std::size_t i = 0; i < count; ++i)
        list += (i ? ", ?" : "?") + std::to_string(first + static_cast<int>(i));
    return list;
}

}  // namespace

// Matches the exact name. The index serves both FrameRow's values and seriesQuery, which take the
// order of kNumericColumns.
std::optional<std::size_t> numericColumn(std::string_view name)
{
    const auto* found = std::find(kNumericColumns.begin(), kNumericColumns.end(), name);
    if (found == kNumericColumns.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - kNumericColumns.begin());
}

Database openOurs(const std::string& path, std::string& why, int busyMs)
{
    Database db = open(path, Access::Read, why);
    if (!db)
        return nullptr;
    // Set before inspect reads the schema, since another process may hold a lock on the archive:
    // SQLite then retries for up to busyMs instead of failing at once.
    sqlite3_busy_timeout(db.get(), busyMs);
    Contents contents;
    if (const int rc = inspect(db.get(), contents); rc != SQLITE_OK) {
        why = rc == SQLITE_NOTADB
                  ? "not an archive of orvella-decode (" + std::string(sqlite3_errstr(rc)) + ")"
                  : std::string(sqlite3_errmsg(db.get()));
        // The connection reports extended codes, so the low byte is compared to catch each variant
        // of SQLITE_CANTOPEN. Even a reader may need the -shm file made beside the archive, which
        // is why the folder's state can explain the failure.
        if ((rc & 0xFF) == SQLITE_CANTOPEN)
            if (const std::string reason = whyNotWritable(path); !reason.empty())
                why += " (" + reason + ")";
        return nullptr;
    }
    if (contents.kind != Contents::Kind::Ours) {
        why = "not an archive of orvella-decode (" + contents.difference + ")";
        return nullptr;
    }
    return db;
}

std::vector<std::string> satelliteNames(sqlite3* db, std::string& why)
{
    return distinctOf(db, "satellite", why);  // frames_satellite_time
}

std::vector<std::string> stationNames(sqlite3* db, std::string& why)
{
    return distinctOf(db, "station", why);  // the unique key's index leads with the station
}

// The newest frame at or before `notAfterNs`; of several at the same time, the one with the
// highest rowid. Frames without a utc_ns fail the comparison and are not found.
std::optional<FrameRow> lastFrame(sqlite3* db, std::string_view satellite, std::int64_t notAfterNs,
                                  std::string& why)
{
    const Statement select = prepare(db,
                                     "SELECT " + frameColumns() +
                                         " FROM frames WHERE satellite = ?1 AND utc_ns <= ?2 "
                                         "ORDER BY utc_ns DESC, rowid DESC LIMIT 1",
                                     why);
    if (!select)
        return std::nullopt;
    bindText(select.get(), 1, satellite);
    sqlite3_bind_int64(select.get(), 2, notAfterNs);
    const int rc = sqlite3_step(select.get());
    if (rc == SQLITE_ROW)
        return rowOf(select.get());
    if (rc != SQLITE_DONE)
        why = sqlite3_errmsg(db);
    return std::nullopt;
}

// Reads in pages: the id of the last row returned is the next call's `after`. With rowids 1, 2 and
// 5, after 2 comes 5, so gaps do no harm.
std::vector<FrameRow> rowsAfter(sqlite3* db, std::int64_t after, std::size_t limit, std::string& why)
{
    std::vector<FrameRow> rows;
    const Statement select = prepare(
        db, "SELECT " + frameColumns() + " FROM frames WHERE rowid > ?1 ORDER BY rowid LIMIT ?2", why);
    if (!select)
        return rows;
    sqlite3_bind_int64(select.get(), 1, after);
    sqlite3_bind_int64(select.get(), 2, static_cast<sqlite3_int64>(limit));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
        rows.push_back(rowOf(select.get()));
    if (rc != SQLITE_DONE)
        why = sqlite3_errmsg(db);
    return rows;
}

// max() over an empty table still gives one row, holding NULL, which reads as 0. A failure also
// returns 0, but with `why` set.
std::int64_t lastRowId(sqlite3* db, std::string& why)
{
    const Statement select = prepare(db, "SELECT max(rowid) FROM frames", why);
    if (!select)
        return 0;
    if (sqlite3_step(select.get()) != SQLITE_ROW) {
        why = sqlite3_errmsg(db);
        return 0;
    }
    return sqlite3_column_int64(select.get(), 0);
}

// From 1000 with a step of 100, a frame at 1250 falls in column 2. Both ends of the range are
// included, so a range of 1000 to 1200 has columns 0, 1 and 2. Columns without a value give no
// row, so the indexes may skip. An index outside kNumericColumns throws from at().
std::string seriesQuery(std::size_t column)
{
    // The column's index in the range, as an integer division of the time since `from`:
    // (utc_ns - from) / step cannot overflow where the range does not.
    const std::string key(kNumericColumns.at(column));
    return "SELECT (utc_ns - ?2) / ?4 AS c, min(" + key + "), max(" + key + "), count(" + key +
           ") FROM frames WHERE satellite = ?1 AND utc_ns BETWEEN ?2 AND ?3 AND " + key +
           " IS NOT NULL GROUP BY c ORDER BY c";
}

std::vector<SeriesColumn> seriesColumns(sqlite3* db, std::string_view satellite, std::size_t column,
                                        std::int64_t fromNs, std::int64_t toNs, std::int64_t stepNs,
                                        std::string& why)
{
    std::vector<SeriesColumn> columns;
    // Checked before seriesQuery, whose at() would throw, and because SQLite gives NULL for a
    // division by zero, which would put all frames into one group.
    if (column >= kNumericCount || stepNs <= 0 || toNs < fromNs) {
        why = "no such series";
        return columns;
    }
    const Statement select = prepare(db, seriesQuery(column), why);
    if (!select)
        return columns;
    bindText(select.get(), 1, satellite);
    sqlite3_bind_int64(select.get(), 2, fromNs);
    sqlite3_bind_int64(select.get(), 3, toNs);
    sqlite3_bind_int64(select.get(), 4, stepNs);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW)
        columns.push_back({sqlite3_column_int64(select.get(), 0), sqlite3_column_double(select.get(), 1),
                           sqlite3_column_double(select.get(), 2), sqlite3_column_int64(select.get(), 3)});
    if (rc != SQLITE_DONE)
        why = sqlite3_errmsg(db);
    return columns;
}

// An empty list means no filter. The numbering is a contract with LineCursor's constructor: two
// satellites and one station give satellite IN (?3, ?4) and station IN (?5). Frames without a
// utc_ns are left out.
std::string lineQuery(const Selection& selection, bool newestFirst)
{
    std::string sql =
        "SELECT rowid, file, line, station, received, coalesce(raw, prefix || frame) FROM frames "
        "WHERE utc_ns BETWEEN ?1 AND ?2";
    int next = 3;
    if (!selection.satellites.empty()) {
        sql += " AND satellite IN (" + parameters(next, selection.satellites.size()) + ")";
        next += static_cast<int>(selection.satellites.size());
    }
    if (!selection.stations.empty())
        sql += " AND station IN (" + parameters(next, selection.stations.size()) + ")";
    // The time index orders by time, then rowid: no sort where one satellite is read.
    sql += newestFirst ? " ORDER BY utc_ns DESC, rowid DESC" : " ORDER BY utc_ns, rowid";
    return sql;
}

LineCursor::LineCursor(sqlite3* db, const Selection& selection, bool newestFirst) : m_db(db)
{
    Statement select = prepare(db, lineQuery(selection, newestFirst), m_error);
    if (!select)
        return;
    sqlite3_bind_int64(select.get(), 1, selection.fromNs);
    sqlite3_bind_int64(select.get(), 2, selection.toNs);
    // Satellites first, then stations, as lineQuery numbers them; another order would bind names
    // to the wrong filter.
    int parameter = 3;
    for (const auto* names : {&selection.satellites, &selection.stations})
        for (const std::string& name : *names)
            bindText(select.get(), parameter++, name);
    // Handed over once fully bound; from here next() or the destructor finalizes it.
    m_statement = select.release();
}

LineCursor::~LineCursor()
{
    // Does nothing where next() has already reached the end. An unfinalized statement would make
    // sqlite3_close refuse to close the connection.
    sqlite3_finalize(m_statement);
}

// False both at the end and on a failure, which m_error tells apart; `line` is then left as it
// was.
bool LineCursor::next(StoredLine& line)
{
    if (!m_statement)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            m_error = sqlite3_errmsg(m_db);
        // Finalized at once so that an exhausted cursor no longer holds its read open. The null
        // pointer keeps later calls at false, where stepping a finished statement again would
        // restart the query.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        return false;
    }
    line.id = sqlite3_column_int64(m_statement, 0);
    line.file = textAt(m_statement, 1);
    const sqlite3_int64 number = sqlite3_column_int64(m_statement, 2);
    line.line = number > 0 ? static_cast<std::uint64_t>(number) : 0;
    line.station = textAt(m_statement, 3);
    line.received = textAt(m_statement, 4);
    line.raw = textAt(m_statement, 5);
    return true;
}

// Hands over points in time order as they are read, without collecting them. After a failure
// `onPoint` may already have had some, so false means an incomplete track.
bool trackPoints(sqlite3* db, std::string_view satellite, std::int64_t fromNs, std::int64_t toNs,
                 const std::function<void(const TrackPoint&)>& onPoint, std::string& why)
{
    const Statement select =
        prepare(db,
                "SELECT utc_ns, latitude, longitude, altitude, station FROM frames WHERE satellite = ?1 "
                "AND utc_ns BETWEEN ?2 AND ?3 AND latitude IS NOT NULL AND longitude IS NOT NULL "
                "AND altitude IS NOT NULL ORDER BY utc_ns",
                why);
    if (!select)
        return false;
    bindText(select.get(), 1, satellite);
    sqlite3_bind_int64(select.get(), 2, fromNs);
    sqlite3_bind_int64(select.get(), 3, toNs);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        // This text belongs to SQLite and lasts until the next step, so `onPoint` must copy the
        // station's name if it keeps it.
        const auto* station = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 4));
        onPoint({sqlite3_column_int64(select.get(), 0), sqlite3_column_double(select.get(), 1),
                 sqlite3_column_double(select.get(), 2), sqlite3_column_double(select.get(), 3),
                 station ? std::string_view(station) : std::string_view()});
    }
    if (rc != SQLITE_DONE) {
        why = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

}  // namespace orvella::archive
