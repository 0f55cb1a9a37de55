#include "archive/archive_reader.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include <sqlite3.h>

#include "archive/archive_file.h"
#include "logs/file_access.h"
#include "timescale/received_time.h"

namespace orvella::archive {
namespace {

constexpr char kHeader[] = "SQLite format 3";  // with its zero byte: 16 bytes

struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Seconds to the archive's nanoseconds, clamped to 64 bits.
sqlite3_int64 nanoseconds(double seconds)
{
    const double ns = std::floor(seconds * 1e9);
    if (!(ns > -9.2e18))
        return std::numeric_limits<sqlite3_int64>::min();
    if (!(ns < 9.2e18))
        return std::numeric_limits<sqlite3_int64>::max();
    return static_cast<sqlite3_int64>(ns);
}

std::string columns(const Query& query)
{
    std::string list;
    for (const std::string_view column : query.columns)
        list += ", " + std::string(column);
    return list;
}

// The archive at `file`, open to read, where it is one of ours; else nullptr and the reason.
archive::Database openOurs(const std::string& file, std::string& why)
{
    archive::Database db = archive::open(file, archive::Access::Read, why);
    if (!db)
        return nullptr;
    sqlite3_busy_timeout(db.get(), 10000);  // a writer's transaction is waited for
    archive::Contents contents;
    if (const int rc = archive::inspect(db.get(), contents); rc != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db.get());
        // A read of a write-ahead log needs its -shm file beside the archive, made where missing.
        const std::string reason =
            (rc & 0xFF) == SQLITE_CANTOPEN ? archive::whyNotWritable(file) : std::string();
        why = rc == SQLITE_NOTADB ? "not an archive of orvella-decode (" + message + ")"
              : reason.empty()    ? message
                                  : message + " (" + reason + ")";
        return nullptr;
    }
    if (contents.kind != archive::Contents::Kind::Ours) {
        why = "not an archive of orvella-decode (" + contents.difference + ")";
        return nullptr;
    }
    return db;
}

// The query's statement with its parameters bound; nullptr where SQLite refuses it.
Statement prepared(sqlite3* db, const Query& query)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, archiveQuery(query).c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return nullptr;
    Statement select(raw);
    if (!query.received) {
        sqlite3_bind_int64(select.get(), 1,
                           query.from ? nanoseconds(*query.from) : std::numeric_limits<sqlite3_int64>::min());
        sqlite3_bind_int64(select.get(), 2,
                           query.to ? nanoseconds(*query.to) : std::numeric_limits<sqlite3_int64>::max());
    }
    int parameter = 3;
    for (const std::string& satellite : query.satellites)
        sqlite3_bind_text(select.get(), parameter++, satellite.data(), static_cast<int>(satellite.size()),
                          SQLITE_TRANSIENT);
    return select;
}

// The row the statement stands on, into `frame`; false for a row without the time read.
bool readRow(sqlite3_stmt* select, const Query& query, Frame& frame)
{
    const auto* satellite = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    frame.satellite.assign(satellite ? satellite : "");
    if (query.received) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        const auto time = timescale::parseReceivedTime(text ? text : "");
        if (!time)
            return false;
        frame.time = time->unixSeconds();
    } else {
        if (sqlite3_column_type(select, 1) == SQLITE_NULL)
            return false;
        const sqlite3_int64 ns = sqlite3_column_int64(select, 1);
        // Whole seconds and the rest apart: a double of all the nanoseconds would round.
        frame.time = static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) * 1e-9;
    }
    for (std::size_t c = 0; c < query.columns.size(); ++c) {
        const int column = static_cast<int>(c) + 2;
        const int type = sqlite3_column_type(select, column);
        frame.present[c] = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
        frame.values[c] = frame.present[c] ? sqlite3_column_double(select, column) : 0.0;
    }
    return true;
}

}  // namespace

bool FrameRange::takes(double time, const std::string& satellite) const
{
    if (from && time < *from)
        return false;
    if (to && time > *to)
        return false;
    return satellites.empty() || satellites.contains(satellite);
}

std::string archiveQuery(const Query& query)
{
    const bool received = query.received;
    // The range and the satellites as bound parameters: ?1 and ?2 the range, then the names.
    std::string sql = "SELECT satellite, " + std::string(received ? "received" : "utc_ns") + columns(query) +
                      " FROM frames WHERE ";
    sql += received ? "received <> ''" : "utc_ns BETWEEN ?1 AND ?2";
    if (!query.satellites.empty()) {
        sql += " AND satellite IN (";
        for (std::size_t i = 0; i < query.satellites.size(); ++i)
            sql += (i ? ", ?" : "?") + std::to_string(i + 3);
        sql += ")";
    }
    sql += received ? " ORDER BY received" : " ORDER BY utc_ns";
    return sql;
}

bool looksLikeArchive(const std::string& file)
{
    // Only a regular file is looked into: a FIFO or a pipe (/dev/fd/63) would lose the bytes
    // read here, or wait for its writer.
    logs::FileStatus status;
    if (logs::statusAt(file, status) != 0 || status.kind != logs::FileStatus::Kind::Regular)
        return false;
    std::ifstream in(file, std::ios::binary);
    char start[sizeof kHeader] = {};
    return in.read(start, sizeof start) && std::memcmp(start, kHeader, sizeof kHeader) == 0;
}

std::string readArchive(const std::string& file, const Query& query,
                        const std::function<void(const Frame&)>& onFrame)
{
    std::string why;
    const archive::Database db = openOurs(file, why);
    if (!db)
        return why;
    const Statement select = prepared(db.get(), query);
    if (!select)
        return sqlite3_errmsg(db.get());
    Frame frame;
    frame.values.resize(query.columns.size());
    frame.present.resize(query.columns.size());
    for (;;) {
        const int step = sqlite3_step(select.get());
        if (step == SQLITE_DONE)
            return {};
        if (step != SQLITE_ROW)
            return sqlite3_errmsg(db.get());
        // The range in SQL is in nanoseconds, and not there for reception times: judged here.
        if (readRow(select.get(), query, frame) && query.takes(frame.time, frame.satellite))
            onFrame(frame);
    }
}

}  // namespace orvella::archive
