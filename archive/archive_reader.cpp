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

std::string columns(const Query& query)
{
    std::string list;
    for (const std::string_view column : query.columns)
        list += ", " + std::string(column);
    return list;
}

// The archive at `file`, open to read, where it is one of ours; else nullptr and the reason.
archive::Database openOurs(const std::string& file, std::string& why, std::int64_t& version)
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
    if (contents.kind != archive::Contents::Kind::Ours && contents.kind != archive::Contents::Kind::Older) {
        why = "not an archive of orvella-decode (" + contents.difference + ")";
        return nullptr;
    }
    version = contents.version;
    return db;
}

// The query's statement with its parameters bound; nullptr where SQLite refuses it.
Statement prepared(sqlite3* db, const Query& query, std::int64_t version)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, archiveQuery(query, version).c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return nullptr;
    Statement select(raw);
    if (!query.received || version != 1) {
        sqlite3_bind_int64(select.get(), 1, query.fromNs());
        sqlite3_bind_int64(select.get(), 2, query.toNs());
    }
    int parameter = 3;
    for (const std::string& satellite : query.satellites)
        sqlite3_bind_text(select.get(), parameter++, satellite.data(), static_cast<int>(satellite.size()),
                          SQLITE_TRANSIENT);
    return select;
}

// The row the statement stands on, into `frame`; false for a row without the time read.
bool readRow(sqlite3_stmt* select, const Query& query, std::int64_t version, Frame& frame)
{
    const auto text = [&](int column) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(select, column));
        return std::string_view(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(select, column)));
    };
    frame.satellite.assign(text(0));
    frame.frame.assign(text(2));
    if (query.received && version == 1) {
        const auto* received = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        const auto time = timescale::parseReceivedTime(received ? received : "");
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
        const int column = static_cast<int>(c) + 3;
        const int type = sqlite3_column_type(select, column);
        frame.present[c] = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
        frame.values[c] = frame.present[c] ? sqlite3_column_double(select, column) : 0.0;
    }
    return true;
}

}  // namespace

std::string archiveQuery(const Query& query, std::int64_t version)
{
    // Version 1 has the reception time only as text, and the beacon line only within the line:
    // after its reception time and one blank or tab, where it has one.
    const bool first = version == 1;
    const std::string time = query.received ? (first ? "received" : "received_ns") : "utc_ns";
    const std::string frame = first ? "iif(received = '', raw, substr(raw, 1 + min(iif(instr(raw, ' '), "
                                      "instr(raw, ' '), length(raw)), "
                                      "iif(instr(raw, char(9)), instr(raw, char(9)), length(raw)))))"
                                    : "frame";
    // The range and the satellites as bound parameters: ?1 and ?2 the range, then the names.
    std::string sql = "SELECT satellite, " + time + ", " + frame + columns(query) + " FROM frames WHERE ";
    sql += query.received && first ? "received <> ''" : time + " BETWEEN ?1 AND ?2";
    if (!query.satellites.empty()) {
        sql += " AND satellite IN (";
        for (std::size_t i = 0; i < query.satellites.size(); ++i)
            sql += (i ? ", ?" : "?") + std::to_string(i + 3);
        sql += ")";
    }
    sql += " ORDER BY " + time;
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
    std::int64_t version = kSchemaVersion;
    const archive::Database db = openOurs(file, why, version);
    if (!db)
        return why;
    const Statement select = prepared(db.get(), query, version);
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
        // The range in SQL is in nanoseconds, and not there for version 1's reception times:
        // judged here.
        if (readRow(select.get(), query, version, frame) && query.takes(frame.time, frame.satellite))
            onFrame(frame);
    }
}

std::string archiveLinesQuery(const FrameRange& range, bool station, std::int64_t version)
{
    std::string sql = std::string("SELECT file, line, station, ") +
                      (version == 1 ? "raw" : "coalesce(raw, prefix || frame)") + " FROM frames";
    std::string_view join = " WHERE ";
    if (range.hasTimes()) {
        sql += std::string(join) + "utc_ns BETWEEN ?1 AND ?2";
        join = " AND ";
    }
    if (station) {
        sql += std::string(join) + "station = ?3";
        join = " AND ";
    }
    if (!range.satellites.empty()) {
        sql += std::string(join) + "satellite IN (";
        for (std::size_t i = 0; i < range.satellites.size(); ++i)
            sql += (i ? ", ?" : "?") + std::to_string(i + 4);
        sql += ")";
    }
    return sql + " ORDER BY utc_ns";
}

std::string readArchiveLines(const std::string& file, const FrameRange& range, const std::string& station,
                             const std::function<bool(const ArchivedLine&)>& onLine)
{
    std::string why;
    std::int64_t version = kSchemaVersion;
    const archive::Database db = openOurs(file, why, version);
    if (!db)
        return why;
    sqlite3_stmt* made = nullptr;
    if (sqlite3_prepare_v2(db.get(), archiveLinesQuery(range, !station.empty(), version).c_str(), -1, &made,
                           nullptr) != SQLITE_OK)
        return sqlite3_errmsg(db.get());
    const Statement select(made);
    sqlite3_bind_int64(select.get(), 1, range.fromNs());
    sqlite3_bind_int64(select.get(), 2, range.toNs());
    sqlite3_bind_text(select.get(), 3, station.data(), static_cast<int>(station.size()), SQLITE_STATIC);
    int parameter = 4;
    for (const std::string& satellite : range.satellites)
        sqlite3_bind_text(select.get(), parameter++, satellite.data(), static_cast<int>(satellite.size()),
                          SQLITE_STATIC);
    const auto text = [&](int column) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), column));
        return std::string_view(t ? t : "",
                                static_cast<std::size_t>(sqlite3_column_bytes(select.get(), column)));
    };
    for (;;) {
        const int step = sqlite3_step(select.get());
        if (step == SQLITE_DONE)
            return {};
        if (step != SQLITE_ROW)
            return sqlite3_errmsg(db.get());
        const ArchivedLine line{text(0), static_cast<std::uint64_t>(sqlite3_column_int64(select.get(), 1)),
                                text(2), text(3)};
        if (!onLine(line))
            return {};
    }
}

}  // namespace orvella::archive
