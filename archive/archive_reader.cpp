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

bool takes(const Query& query, const Frame& frame)
{
    if (query.from && frame.time < *query.from)
        return false;
    if (query.to && frame.time > *query.to)
        return false;
    return query.satellites.empty() || query.satellites.contains(frame.satellite);
}

}  // namespace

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
    const archive::Database db = archive::open(file, archive::Access::Read, why);
    if (!db)
        return why;
    sqlite3_busy_timeout(db.get(), 10000);  // a writer's transaction is waited for
    const auto error = [&] { return std::string(sqlite3_errmsg(db.get())); };

    archive::Contents contents;
    if (const int rc = archive::inspect(db.get(), contents); rc != SQLITE_OK) {
        // A read of a write-ahead log needs its -shm file beside the archive, made where missing.
        const std::string reason =
            (rc & 0xFF) == SQLITE_CANTOPEN ? archive::whyNotWritable(file) : std::string();
        return rc == SQLITE_NOTADB ? "not an archive of orvella-decode (" + error() + ")"
               : reason.empty()    ? error()
                                   : error() + " (" + reason + ")";
    }
    if (contents.kind != archive::Contents::Kind::Ours)
        return "not an archive of orvella-decode (" + contents.difference + ")";

    sqlite3_stmt* raw = nullptr;
    const std::string sql = archiveQuery(query);
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return error();
    Statement select(raw);
    const bool received = query.received;
    if (!received) {
        sqlite3_bind_int64(select.get(), 1,
                           query.from ? nanoseconds(*query.from) : std::numeric_limits<sqlite3_int64>::min());
        sqlite3_bind_int64(select.get(), 2,
                           query.to ? nanoseconds(*query.to) : std::numeric_limits<sqlite3_int64>::max());
    }
    int parameter = 3;
    for (const std::string& satellite : query.satellites)
        sqlite3_bind_text(select.get(), parameter++, satellite.data(), static_cast<int>(satellite.size()),
                          SQLITE_TRANSIENT);

    Frame frame;
    frame.values.resize(query.columns.size());
    frame.present.resize(query.columns.size());
    for (;;) {
        const int step = sqlite3_step(select.get());
        if (step == SQLITE_DONE)
            return {};
        if (step != SQLITE_ROW)
            return error();
        const auto* satellite = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
        frame.satellite.assign(satellite ? satellite : "");
        if (received) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
            const auto time = timescale::parseReceivedTime(text ? text : "");
            if (!time)
                continue;
            frame.time = time->unixSeconds();
        } else {
            if (sqlite3_column_type(select.get(), 1) == SQLITE_NULL)
                continue;
            const sqlite3_int64 ns = sqlite3_column_int64(select.get(), 1);
            // Whole seconds and the rest apart: a double of all the nanoseconds would round.
            frame.time =
                static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) * 1e-9;
        }
        for (std::size_t c = 0; c < query.columns.size(); ++c) {
            const int column = static_cast<int>(c) + 2;
            const int type = sqlite3_column_type(select.get(), column);
            frame.present[c] = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
            frame.values[c] = frame.present[c] ? sqlite3_column_double(select.get(), column) : 0.0;
        }
        if (takes(query, frame))
            onFrame(frame);
    }
}

}  // namespace orvella::archive
