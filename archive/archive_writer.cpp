#include "archive/archive_writer.h"

#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "archive/archive_file.h"
#include "decoder/iso_date_time.h"
#include "text/utf8.h"

namespace orvella::archive {

using namespace records;
using namespace text;
using namespace timescale;
namespace {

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
    for (const Member& member : kMembers) {
        add(member.key);
        if (member.field && !member.field->countKey.empty())
            add(member.field->countKey);
    }
    add("utc_ns");
    add("raw");
    return "INSERT INTO frames (" + columns + ") VALUES (" + values +
           ") ON CONFLICT (station, received, raw) DO NOTHING";
}

}  // namespace

template <typename Step>
int Archive::waitingOut(Step step)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeout);
    for (;;) {
        const int rc = step();
        if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline ||
            (m_stopped && m_stopped()))
            return rc;
        sqlite3_sleep(5);
    }
}

int Archive::stopLongStatement(void* self)
{
    Archive& a = *static_cast<Archive*>(self);
    if (!a.m_stopped())
        return 0;
    return ++a.m_looksAfterStop > kLooksAfterStop ? 1 : 0;
}

std::unique_ptr<Archive> Archive::open(const std::string& path, std::string& why, bool (*stopped)())
{
    archive::Database db = archive::open(path, archive::Access::Write, why);
    if (!db)
        return nullptr;
    auto made = std::unique_ptr<Archive>(new Archive(db.release(), stopped));
    Archive& a = *made;
    sqlite3_extended_result_codes(a.m_db, 1);
    sqlite3_busy_timeout(a.m_db, kBusyTimeout);
    if (stopped)
        sqlite3_progress_handler(a.m_db, kStepsPerLook, Archive::stopLongStatement, &a);

    const auto failed = [&](std::string reason) {
        why = std::move(reason);
        return nullptr;
    };
    // SQLite's reason, or for a file or folder that cannot be written, which of them.
    const auto reasonOf = [&](int rc) {
        const int primary = rc & 0xFF;
        if (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY ||
            sqlite3_db_readonly(a.m_db, "main") == 1)
            if (std::string reason = archive::whyNotWritable(path); !reason.empty())
                return reason;
        return std::string(sqlite3_errmsg(a.m_db));
    };
    archive::Contents contents;
    const auto look = [&] { return a.waitingOut([&] { return archive::inspect(a.m_db, contents); }); };
    const auto exec = [&](const char* sql) {
        return a.waitingOut([&] { return sqlite3_exec(a.m_db, sql, nullptr, nullptr, nullptr); });
    };
    // What the file holds, before anything is written to it.
    const auto notOurs = [&](int rc) -> std::optional<std::string> {
        if (rc == SQLITE_NOTADB)
            return "is not an archive of orvella-decode (" + std::string(sqlite3_errstr(rc)) + ")";
        if (rc != SQLITE_OK)
            return reasonOf(rc);
        if (contents.kind != archive::Contents::Kind::NotOurs)
            return std::nullopt;
        if (contents.version > archive::kSchemaVersion)
            return "was written by a newer orvella-decode (archive version " +
                   std::to_string(contents.version) + ")";
        return "is not an archive of orvella-decode (" + contents.difference + ")";
    };
    if (auto reason = notOurs(look()))
        return failed(*reason);
    if (sqlite3_db_readonly(a.m_db, "main") == 1) {
        const std::string reason = archive::whyNotWritable(path);
        return failed(reason.empty() ? "the archive is read-only" : reason);
    }
    const bool empty = contents.kind == archive::Contents::Kind::Empty;
    // Pages of 16 KiB hold more of the unique key's long texts: fewer splits, fewer writes.
    if (const int rc = empty ? exec("PRAGMA page_size = 16384") : SQLITE_OK; rc != SQLITE_OK)
        return failed(reasonOf(rc));
    // Readers go on reading while one process writes: the write-ahead log.
    for (const char* sql : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                            "PRAGMA cache_size = -65536", "PRAGMA wal_autocheckpoint = 4096"})
        if (const int rc = exec(sql); rc != SQLITE_OK)
            return failed(reasonOf(rc));
    if (empty) {
        // Another process may make it at the same time: look again under the write lock.
        if (const int rc = exec("BEGIN IMMEDIATE"); rc != SQLITE_OK)
            return failed(reasonOf(rc));
        if (auto reason = notOurs(look()))
            return failed(*reason);  // rolled back as the archive closes
        const std::string version = "PRAGMA user_version = " + std::to_string(archive::kSchemaVersion);
        if (contents.kind == archive::Contents::Kind::Empty)
            for (const char* sql : {archive::kSchema, version.c_str()})
                if (const int rc = exec(sql); rc != SQLITE_OK)
                    return failed(reasonOf(rc));
        if (const int rc = exec("COMMIT"); rc != SQLITE_OK)
            return failed(reasonOf(rc));
    }
    const std::string insert = insertStatement();
    if (sqlite3_prepare_v3(a.m_db, insert.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &a.m_insert, nullptr) !=
        SQLITE_OK)
        return failed(sqlite3_errmsg(a.m_db));
    return made;
}

Archive::~Archive()
{
    sqlite3_finalize(m_insert);
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
}

bool Archive::fail(std::string& why, const char* doing)
{
    why = std::string(doing) + ": " + sqlite3_errmsg(m_db);
    sqlite3_reset(m_insert);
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
    if (sqlite3_get_autocommit(m_db) &&
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(why, "cannot write");

    // The texts the row binds, in one buffer that does not move until the row is written:
    // the received time, the two times, and the satellite's and mode's UTF-8.
    std::array<char, kReceivedTimeLength> received{};
    std::array<char, static_cast<std::size_t>(kIsoDateTimeLength) + 1> utc{}, gps{};
    m_text.clear();
    std::array<std::size_t, kMembers.size() + 1> textEnds{};

    sqlite3_stmt* s = m_insert;
    int column = 1;
    const auto bindText = [&](std::string_view text) {
        // An empty view may have no data, which SQLite would take for NULL.
        sqlite3_bind_text(s, column++, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                          SQLITE_STATIC);
    };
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
    std::size_t textStart = 0;
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        const Member& member = kMembers[i];
        const bool set = i < record.membersSet;
        if (!member.field) {
            if (!set) {
                bindNull();
                continue;
            }
            auto& buffer = member.clock == Clock::Utc ? utc : gps;
            char* end = putIsoDateTime(buffer.data(), record.shownTime(member.clock), 'T');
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
            if (number && std::isfinite(*number))
                sqlite3_bind_double(s, column++, *number);
            else
                bindNull();
        }
        if (!field.countKey.empty()) {
            if (set)
                sqlite3_bind_int64(s, column++, value.integer);
            else
                bindNull();
        }
    }
    if (record.hasTime())
        sqlite3_bind_int64(s, column++, UtcClock::to_sys(record.exactUtc()).time_since_epoch().count());
    else
        bindNull();
    bindText(record.raw);

    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        return fail(why, "cannot store a frame");
    if (sqlite3_changes(m_db) > 0)
        ++m_batch;
    else
        ++m_batchDuplicates;
    if (m_batch + m_batchDuplicates >= kBatchSize)
        return commit(why);
    return true;
}

bool Archive::commit(std::string& why)
{
    if (sqlite3_get_autocommit(m_db))
        return true;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(why, "cannot commit");
    m_added += m_batch;
    m_duplicates += m_batchDuplicates;
    m_batch = 0;
    m_batchDuplicates = 0;
    return true;
}

}  // namespace orvella::archive
