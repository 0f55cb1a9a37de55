/*
 * Keeps decoded frames as rows of an SQLite table, each distinct frame once. Archive::open decides
 * whether the file is empty, an archive with this schema or something else, makes the tables where
 * needed and prepares one insert, which add binds anew for each frame. The first add of a batch
 * begins a transaction, and commit ends it, called by add once the batch is full. The caller must
 * call commit after the last add, because the destructor rolls back what is still open. The
 * insert's column list and the binding in add both walk kMembers, so their orders must change
 * together.
 */
#include "archive_writer.h"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "iso_date_time.h"
#include "utf8.h"

namespace orvella::cli {

using namespace beaconlog;
namespace {

// The archive's schema, version 1; orvella-chart reads these columns and indexes.
constexpr int kSchemaVersion = 1;
// Station and received are empty texts rather than NULL when absent, because SQLite counts NULLs
// as distinct in a UNIQUE key and would store the same frame again.
constexpr const char* kSchema = R"(CREATE TABLE frames (
  station TEXT NOT NULL DEFAULT '', received TEXT NOT NULL DEFAULT '',
  file TEXT NOT NULL, line INTEGER NOT NULL,
  outcome TEXT NOT NULL, stopped_at TEXT,
  satellite TEXT, mode TEXT, crosslink INTEGER, thruster INTEGER,
  gps_week INTEGER, gps_seconds REAL,
  gps_time TEXT,
  utc TEXT,
  utc_ns INTEGER,
  x REAL, y REAL, z REAL, dr_x REAL, dr_y REAL, dr_z REAL,
  battery_voltage REAL, battery_count INTEGER, bus_5v_voltage REAL, bus_5v_count INTEGER,
  bus_12v_voltage REAL, bus_12v_count INTEGER,
  battery_temp INTEGER, avr1_temp INTEGER, avr2_temp INTEGER, comm_box_temp INTEGER, vreg_box_temp INTEGER,
  raw TEXT NOT NULL,
  UNIQUE (station, received, raw)
);
CREATE INDEX frames_time ON frames (utc_ns);
CREATE INDEX frames_satellite_time ON frames (satellite, utc_ns);
)";

// The row's columns in the order they are bound: the line's context, the record's members
// (and a voltage's count after its volts), the exact time, the line.
std::string insertStatement()
{
    std::string columns = "station, received, file, line, outcome, stopped_at";
    std::string values = "?, ?, ?, ?, ?, ?";
    const auto add = [&](std::string_view name) {
        columns += ", ";
        columns += name;
        values += ", ?";
    };
    // A field with a count key takes two columns, the value and then its count. The loop in
    // Archive::add must bind under the same condition, or the later values land in the wrong
    // columns.
    for (const Member& member : kMembers) {
        add(member.key);
        if (member.field && !member.field->countKey.empty())
            add(member.field->countKey);
    }
    add("utc_ns");
    add("raw");
    // File and line are not in the conflict key, so the same frame read again from another file is
    // skipped and the first row keeps its place.
    return "INSERT INTO frames (" + columns + ") VALUES (" + values +
           ") ON CONFLICT (station, received, raw) DO NOTHING";
}

// One statement's rows as "name type" texts.
std::vector<std::string> columnsOf(sqlite3* db, int& rc)
{
    std::vector<std::string> columns;
    sqlite3_stmt* statement = nullptr;
    rc =
        sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info('frames')", -1, &statement, nullptr);
    // A failed prepare skips the loop, and finalizing the null statement it leaves does nothing.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW)
            break;
        const auto text = [&](int i) {
            const unsigned char* t = sqlite3_column_text(statement, i);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        columns.push_back(text(0) + ' ' + text(1));
    }
    // Reaching the end counts as success, so that callers only compare with SQLITE_OK.
    if (rc == SQLITE_DONE)
        rc = SQLITE_OK;
    sqlite3_finalize(statement);
    return columns;
}

// The columns the schema makes, from a database of its own in memory.
const std::vector<std::string>& schemaColumns()
{
    // Reading the columns back from kSchema keeps the check in kindOf in step with the schema
    // without a second list. The static makes this happen once per process.
    static const std::vector<std::string> columns = [] {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
        int rc = SQLITE_OK;
        auto made = columnsOf(db, rc);
        sqlite3_close(db);
        return made;
    }();
    return columns;
}

// An integer that one statement gives; nullopt with SQLite's code in `rc` on an error.
std::optional<std::int64_t> single(sqlite3* db, const char* sql, int& rc)
{
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    std::optional<std::int64_t> value;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return value;
}

// Owns the connection while open can still fail, so that each early return closes it. After
// release the pointer is null, which sqlite3_close ignores.
struct Database {
    sqlite3* db = nullptr;
    ~Database() { sqlite3_close(db); }
    sqlite3* release() { return std::exchange(db, nullptr); }
};

// NotOurs is also what kindOf returns when a query fails, so the caller must look at rc before the
// kind.
enum class Kind { Ours, Empty, NotOurs };

// What the file holds, read without writing to it.
Kind kindOf(sqlite3* db, int& rc, std::string& why)
{
    const auto version = single(db, "PRAGMA user_version", rc);
    if (!version)
        return Kind::NotOurs;
    const auto objects = single(db, "SELECT count(*) FROM sqlite_schema", rc);
    if (!objects)
        return Kind::NotOurs;
    // A new file has user_version 0 and no objects. Version 0 with even one table is somebody
    // else's database and is left alone.
    if (*version == 0 && *objects == 0)
        return Kind::Empty;
    if (*version > kSchemaVersion) {
        why = "was written by a newer orvella-decode (archive version " + std::to_string(*version) + ")";
        return Kind::NotOurs;
    }
    // The order matters: columnsOf sets rc before it is tested. Names, types and their order must
    // all match.
    if (*version == kSchemaVersion && columnsOf(db, rc) == schemaColumns() && rc == SQLITE_OK)
        return Kind::Ours;
    why = "is not an archive of orvella-decode";
    return Kind::NotOurs;
}

}  // namespace

std::unique_ptr<Archive> Archive::open(const std::string& path, std::string& why)
{
    // A name SQLite would read as a URI or an in-memory database is taken as a file's name.
    const std::string file = path.starts_with("file:") || path == ":memory:" ? "./" + path : path;
    Database handle;
    int rc = sqlite3_open_v2(file.c_str(), &handle.db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The reason is taken by value, so SQLite's message is copied before the connection that owns
    // it is closed.
    const auto failed = [&](std::string reason) {
        why = std::move(reason);
        return nullptr;
    };
    if (rc != SQLITE_OK)
        return failed(handle.db ? sqlite3_errmsg(handle.db) : sqlite3_errstr(rc));
    sqlite3_extended_result_codes(handle.db, 1);
    // Set before the first read, since kindOf can already meet another process's lock.
    sqlite3_busy_timeout(handle.db, kBusyTimeout);

    std::string reason;
    // SQLite reads the file's header only at the first query, so a file that is no database is
    // found here and not when it is opened.
    Kind kind = kindOf(handle.db, rc, reason);
    if (rc != SQLITE_OK)
        return failed(rc == SQLITE_NOTADB
                          ? "is not an archive of orvella-decode (" + std::string(sqlite3_errstr(rc)) + ")"
                          : std::string(sqlite3_errmsg(handle.db)));
    if (kind == Kind::NotOurs)
        return failed(reason);
    // SQLite falls back to reading only when a file cannot be opened for writing, and still
    // reports success, so it has to be asked.
    if (sqlite3_db_readonly(handle.db, "main") == 1)
        return failed("the archive is read-only");
    // Readers go on reading while one process writes: the write-ahead log.
    const auto exec = [&](const char* sql) {
        // The chain below stops at the first failure, so sqlite3_errmsg still tells of that
        // statement. The page size comes before WAL mode, after which it can no longer change.
        // With 16 KiB pages, 4096 of them make a checkpoint at about 64 MiB.
        rc = sqlite3_exec(handle.db, sql, nullptr, nullptr, nullptr);
        return rc == SQLITE_OK;
    };
    // Pages of 16 KiB hold more of the unique key's long texts: fewer splits, fewer writes.
    if ((kind == Kind::Empty && !exec("PRAGMA page_size = 16384")) || !exec("PRAGMA journal_mode = WAL") ||
        !exec("PRAGMA synchronous = NORMAL") || !exec("PRAGMA cache_size = -65536") ||
        !exec("PRAGMA wal_autocheckpoint = 4096"))
        return failed(sqlite3_errmsg(handle.db));
    if (kind == Kind::Empty) {
        // Another process may make it at the same time: look again under the write lock.
        if (!exec("BEGIN IMMEDIATE"))
            return failed(sqlite3_errmsg(handle.db));
        // If another process made the archive meanwhile, the kind is now Ours and the schema is
        // skipped. Otherwise the tables and the version are committed together, so no reader sees
        // one without the other.
        kind = kindOf(handle.db, rc, reason);
        const bool made =
            rc == SQLITE_OK && (kind != Kind::Empty || (exec(kSchema) && exec("PRAGMA user_version = 1")));
        if (!made || kind == Kind::NotOurs || !exec("COMMIT")) {
            // Copied before the rollback, which would replace the connection's message. With rc at
            // SQLITE_OK the refusal came from kindOf, and its reason is used.
            const std::string error = rc != SQLITE_OK ? sqlite3_errmsg(handle.db) : reason;
            sqlite3_exec(handle.db, "ROLLBACK", nullptr, nullptr, nullptr);
            return failed(error);
        }
    }
    // From here the Archive closes the connection, and handle.db is null, so the message below is
    // read from m_db.
    auto archive = std::unique_ptr<Archive>(new Archive(handle.release()));
    const std::string insert = insertStatement();
    rc = sqlite3_prepare_v3(archive->m_db, insert.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &archive->m_insert,
                            nullptr);
    if (rc != SQLITE_OK)
        return failed(sqlite3_errmsg(archive->m_db));
    return archive;
}

Archive::~Archive()
{
    // The statement goes first, since sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(m_insert);
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
}

bool Archive::fail(std::string& why, const char* doing)
{
    // The message is taken before the reset and the rollback can change it.
    why = std::string(doing) + ": " + sqlite3_errmsg(m_db);
    sqlite3_reset(m_insert);
    // SQLite rolls back by itself on some errors, and a failed BEGIN opened nothing, so a
    // transaction may no longer be there to end.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (m_batch > 0)
        why += " (the last " + std::to_string(m_batch) + " frames were rolled back)";
    m_batch = 0;
    m_batchDuplicates = 0;
    return false;
}

bool Archive::add(const LineContext& where, const LineRecord& record, std::string& why)
{
    if (record.outcome == Outcome::NotAFrame)
        return true;
    // Autocommit is on only outside a transaction, so this runs for a batch's first frame.
    // IMMEDIATE takes the write lock now, and a busy archive is reported before anything is bound.
    if (sqlite3_get_autocommit(m_db) &&
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(why, "cannot write");

    // The texts the row binds, in one buffer that does not move until the row is written:
    // the received time, the two times, and the satellite's and mode's UTF-8.
    std::array<char, kReceivedTimeLength> received{};
    std::array<char, static_cast<std::size_t>(kIsoDateTimeLength) + 1> utc{}, gps{};
    m_text.clear();
    // Where each text ends in m_text, by member. Offsets stay right when the buffer grows and
    // moves, which views would not.
    std::array<std::size_t, kMembers.size() + 1> textEnds{};

    sqlite3_stmt* s = m_insert;
    int column = 1;
    // SQLITE_STATIC means SQLite keeps the pointer and copies nothing, so each text must stay in
    // place until sqlite3_step has run.
    const auto bindText = [&](std::string_view text) {
        // An empty view may have no data, which SQLite would take for NULL.
        sqlite3_bind_text(s, column++, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                          SQLITE_STATIC);
    };
    // Absent values are bound too: sqlite3_reset keeps old bindings, and a skipped column would
    // repeat the previous frame's value.
    const auto bindNull = [&] { sqlite3_bind_null(s, column++); };
    bindText(where.station);
    std::string_view receivedText;
    if (record.received)
        receivedText = {
            received.data(),
            static_cast<std::size_t>(putReceivedTime(received.data(), *record.received) - received.data())};
    bindText(receivedText);
    bindText(where.file);
    sqlite3_bind_int64(s, column++, static_cast<sqlite3_int64>(where.line));
    bindText(outcomeName(record.outcome));
    if (record.outcome == Outcome::Stopped)
        bindText(record.stoppedAt());
    else
        bindNull();

    // The texts first, so that m_text no longer grows while its views are bound.
    for (std::size_t i = 0; i < record.membersSet; ++i)
        if (kMembers[i].field && kMembers[i].field->type == ValueType::Text) {
            appendUtf8(m_text, record.text(kMembers[i].field->slot));
            textEnds[i] = m_text.size();
        }
    // Texts lie end to end in member order, so each starts where the last ended. Texts of 2 and 3
    // bytes have the ends 2 and 5 and are read as bytes 0 to 1 and 2 to 4.
    std::size_t textStart = 0;
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        const Member& member = kMembers[i];
        // Members are set from the front: with membersSet at 3, indexes 0 to 2 have values and the
        // rest are bound as NULL.
        const bool set = i < record.membersSet;
        if (!member.field) {
            if (!set) {
                bindNull();
                continue;
            }
            // Each clock has its own buffer because both texts stay bound until the step. Two
            // members with the same clock would overwrite each other.
            auto& buffer = member.clock == Clock::Utc ? utc : gps;
            char* end = putIsoDateTime(buffer.data(),
                                       member.clock == Clock::Utc ? record.utc() : record.instant, 'T');
            *end++ = 'Z';
            bindText({buffer.data(), static_cast<std::size_t>(end - buffer.data())});
            continue;
        }
        const Field& field = *member.field;
        const FieldValue& value = record.values()[static_cast<std::size_t>(field.slot)];
        if (!set) {
            bindNull();
        } else if (field.type == ValueType::Text) {
            bindText(std::string_view(m_text).substr(textStart, textEnds[i] - textStart));
            textStart = textEnds[i];
        } else if (field.type == ValueType::Boolean) {
            sqlite3_bind_int(s, column++, value.flag ? 1 : 0);
        } else if (field.type == ValueType::Integer) {
            if (value.valid)
                sqlite3_bind_int64(s, column++, value.integer);
            else
                bindNull();
        } else {
            // The coordinates are read from their texts only here, as the writers' plain digits read.
            const std::optional<double> number = field.reading == Reading::AsIs
                                                     ? record.coordinate(field.slot)
                                                 : value.valid ? std::optional<double>(value.number)
                                                               : std::nullopt;
            // An infinity would be stored as such, so anything not finite becomes NULL.
            if (number && std::isfinite(*number))
                sqlite3_bind_double(s, column++, *number);
            else
                bindNull();
        }
        // The count depends on the member being set and not on its value, so a voltage stored as
        // NULL can still have one.
        if (!field.countKey.empty()) {
            if (set)
                sqlite3_bind_int64(s, column++, value.integer);
            else
                bindNull();
        }
    }
    if (record.hasTime())
        sqlite3_bind_int64(s, column++, record.exactUtc().time_since_epoch().count());
    else
        bindNull();
    bindText(record.raw);

    const int rc = sqlite3_step(s);
    // Reset at once, since a statement that has been stepped takes no new bindings until then.
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        return fail(why, "cannot store a frame");
    // A conflict is no error here: DO NOTHING ends with SQLITE_DONE and zero changes, which marks
    // a duplicate.
    if (sqlite3_changes(m_db) > 0)
        ++m_batch;
    else
        ++m_batchDuplicates;
    // Duplicates count towards the size as well, so a long run of known frames does not hold the
    // write lock without end.
    if (m_batch + m_batchDuplicates >= kBatchSize)
        return commit(why);
    return true;
}

bool Archive::commit(std::string& why)
{
    // With no transaction open there is nothing to write, so a commit right after a full batch
    // succeeds.
    if (sqlite3_get_autocommit(m_db))
        return true;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(why, "cannot commit");
    // The totals grow only after COMMIT has succeeded, so they never include frames that were
    // rolled back.
    m_added += m_batch;
    m_duplicates += m_batchDuplicates;
    m_batch = 0;
    m_batchDuplicates = 0;
    return true;
}

}  // namespace orvella::cli
