/*
 * Stores decoded beacon frames in an SQLite archive, and brings an archive of version 1 to the
 * current schema. The way in is open, which looks at what the file holds before changing it, then
 * prepares one statement that inserts a row and one that compares a stored row with a frame. From
 * there add begins a transaction when none is open and hands the record to insert, where a
 * RowBinder fills the columns and the frame's key is searched for. A batch ends in commit, by
 * itself at kBatchSize frames or when the caller asks. The caller has to commit the last batch,
 * since the destructor rolls back what is still open.
 */
#include "archive/archive_writer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "archive/archive_file.h"
#include "archive/archive_schema.h"
#include "archive/frame_key.h"
#include "decoder/iso_date_time.h"
#include "records/record_columns.h"
#include "text/utf8.h"

namespace orvella::archive {

using namespace records;
using namespace text;
using namespace timescale;
namespace {

// The most bytes of UTF-8 that the text members take: 3 a UTF-16 unit, a lone surrogate too.
std::size_t mostUtf8(const LineRecord& record)
{
    // Members from membersSet on are bound as NULL and need no room. Texts of 3 and 2 units
    // reserve 15 bytes; a surrogate pair takes 4 bytes of the 6 counted for it, so the sum is
    // never too small.
    std::size_t most = 0;
    for (std::size_t i = 0; i < record.membersSet; ++i)
        if (kMembers[i].field && kMembers[i].field->type == ValueType::Text)
            most += 3 * record.text(kMembers[i].field->slot).size();
    return most;
}

// Binds the values of one row to the insert, in insertedColumns()' order from its second
// parameter (the first is the key, which the writer binds), each column's way chosen
// at compile time. The texts are bound without a copy: those made here (the times, and the
// satellite's and mode's UTF-8 in `utf8`, whose room is reserved first so that it does not
// move) stay where they are until the row is written.
class RowBinder {
public:
    RowBinder(sqlite3_stmt* insert, const LineContext& where, const LineRecord& record, std::string& utf8)
        : m_insert(insert), m_where(where), m_record(record), m_utf8(utf8)
    {
        // The reservation has to come before the first append: growing the string later would move
        // it, and the pointers already bound for this row would point to freed memory.
        m_utf8.clear();
        m_utf8.reserve(mostUtf8(record));
    }

    // The comma fold in the overload below runs from left to right, so the parameters are filled
    // in kArchived's order.
    void bindAll() { bindAll(std::make_index_sequence<kArchived.size()>{}); }

private:
    template <std::size_t... I>
    void bindAll(std::index_sequence<I...>)
    {
        (bind<I>(), ...);
    }

    // Each branch moves m_column on by one parameter, also where it binds NULL, except Frame,
    // which fills two. A branch that bound nothing would shift all later values into the wrong
    // columns.
    template <std::size_t I>
    void bind()
    {
        constexpr Column column = kArchived[I];
        static_assert(column.source != Source::Limits, "the limits' states are not kept");
        if constexpr (column.source == Source::File)
            text(m_where.file);
        else if constexpr (column.source == Source::Line)
            integer(static_cast<sqlite3_int64>(m_where.line));
        else if constexpr (column.source == Source::Received)
            m_record.received ? text(receivedText()) : null();
        else if constexpr (column.source == Source::ReceivedNs)
            m_record.received ? integer(m_record.received->instant().time_since_epoch().count()) : null();
        else if constexpr (column.source == Source::Station)
            text(m_where.station);
        else if constexpr (column.source == Source::Outcome)
            text(outcomeName(m_record.outcome));
        else if constexpr (column.source == Source::StoppedAt)
            m_record.outcome == Outcome::Stopped ? text(m_record.stoppedAt()) : null();
        else if constexpr (column.source == Source::Member)
            column.member < m_record.membersSet ? member<column.member>() : null();
        else if constexpr (column.source == Source::Count)
            column.member < m_record.membersSet ? integer(valueOf(*kMembers[column.member].field).integer)
                                                : null();
        else if constexpr (column.source == Source::ExactUtc)
            m_record.hasTime() ? integer(m_record.exactUtc().time_since_epoch().count()) : null();
        else if constexpr (column.source == Source::Frame)
            prefixAndFrame();
        else if constexpr (column.source == Source::Position)
            position(column.member);
        else
            joined() ? null() : text(m_record.raw);
    }

    // Whether the line is its text before the beacon line and the beacon line, as a frame's
    // always is: its characters are then kept once, in those two columns.
    [[nodiscard]] bool joined() const { return m_record.raw.ends_with(m_record.frame); }
    void prefixAndFrame()
    {
        // For a line "rx1 ABC" with the frame "ABC", this binds "rx1 " and "ABC", and the raw
        // column becomes NULL. Where the line does not end in the frame, the prefix is empty and
        // raw holds the whole line. An empty frame counts as joined, with the whole line as its
        // prefix.
        text(joined() ? m_record.raw.substr(0, m_record.raw.size() - m_record.frame.size())
                      : std::string_view());
        text(m_record.frame);
    }

    void text(std::string_view text)
    {
        // An empty view may have no data, which SQLite would take for NULL.
        sqlite3_bind_text(m_insert, m_column++, text.empty() ? "" : text.data(),
                          static_cast<int>(text.size()), SQLITE_STATIC);
    }
    void integer(sqlite3_int64 value) { sqlite3_bind_int64(m_insert, m_column++, value); }
    // Latitude, longitude or altitude: null where the record has none.
    void position(std::size_t which)
    {
        if (!m_record.position)
            return null();
        sqlite3_bind_double(m_insert, m_column++, positionValue(*m_record.position, which));
    }
    // Bindings outlive sqlite3_reset, so a missing value must be bound as NULL, or the row would
    // get the value of the row before it.
    void null() { sqlite3_bind_null(m_insert, m_column++); }

    // The view points into m_received, so it holds as long as this binder does. Called only where
    // the record has a reception time, which is dereferenced here unchecked.
    std::string_view receivedText()
    {
        const char* end = putReceivedTime(m_received.data(), *m_record.received);
        return {m_received.data(), static_cast<std::size_t>(end - m_received.data())};
    }

    [[nodiscard]] const FieldValue& valueOf(const Field& field) const
    {
        return m_record.values()[static_cast<std::size_t>(field.slot)];
    }

    // A member that was set.
    template <std::size_t M>
    void member()
    {
        // A member without a field is one of the clock times. The two clocks write to buffers of
        // their own, because both texts must still stand when the row is stepped.
        constexpr const Field* field = kMembers[M].field;
        if constexpr (field == nullptr) {
            constexpr bool utc = kMembers[M].clock == Clock::Utc;
            auto& buffer = utc ? m_utc : m_gps;
            char* end = putIsoDateTime(buffer.data(), m_record.shownTime(kMembers[M].clock), 'T');
            *end++ = 'Z';
            text({buffer.data(), static_cast<std::size_t>(end - buffer.data())});
        } else if constexpr (field->type == ValueType::Text) {
            // The texts of a row share one string, so each view begins where the text before it
            // ended: after a first text of 4 bytes, the second starts at offset 4.
            const std::size_t start = m_utf8.size();
            appendUtf8(m_utf8, m_record.text(field->slot));  // within the room reserved
            text(std::string_view(m_utf8.data() + start, m_utf8.size() - start));
        } else if constexpr (field->type == ValueType::Boolean) {
            integer(valueOf(*field).flag ? 1 : 0);
        } else if constexpr (field->type == ValueType::Integer) {
            valueOf(*field).valid ? integer(valueOf(*field).integer) : null();
        } else {
            number(*field);
        }
    }

    void number(const Field& field)
    {
        const FieldValue& value = valueOf(field);
        // The coordinates are read from their texts only here, as the writers' plain digits read.
        const std::optional<double> number = field.reading == Reading::AsIs ? m_record.coordinate(field.slot)
                                             : value.valid ? std::optional<double>(value.number)
                                                           : std::nullopt;
        // SQLite turns a NaN into NULL by itself but would store an infinity, so both are made
        // NULL here.
        if (number && std::isfinite(*number))
            sqlite3_bind_double(m_insert, m_column++, *number);
        else
            null();
    }

    sqlite3_stmt* m_insert;
    int m_column = 2;
    const LineContext& m_where;
    const LineRecord& m_record;
    std::string& m_utf8;
    std::array<char, kReceivedTimeLength> m_received;
    // The byte beyond the ISO length is for the 'Z' that member() appends.
    std::array<char, static_cast<std::size_t>(kIsoDateTimeLength) + 1> m_utc, m_gps;
};

// Why the file cannot be written as an archive of ours, from what inspecting it gave (`rc`,
// `contents`); nullopt where it can.
std::optional<std::string> whyNotOurs(int rc, const archive::Contents& contents,
                                      const std::function<std::string(int)>& reasonOf)
{
    // The result code is judged first, because contents means something only after an inspection
    // that succeeded.
    if (rc == SQLITE_NOTADB)
        return "is not an archive of orvella-decode (" + std::string(sqlite3_errstr(rc)) + ")";
    if (rc != SQLITE_OK)
        return reasonOf(rc);
    if (contents.kind != archive::Contents::Kind::NotOurs)
        return std::nullopt;
    // Asked before the general refusal, so that an archive of a later version is named as such and
    // not as a foreign database.
    if (contents.version > archive::kSchemaVersion)
        return "was written by a newer orvella-decode (archive version " + std::to_string(contents.version) +
               ")";
    return "is not an archive of orvella-decode (" + contents.difference + ")";
}

}  // namespace

// Runs `step` at least once, and again while it reports a lock, until the deadline passes or a
// stop is asked for; the last result code is returned. The loop is needed beside the busy timeout
// because SQLite can return SQLITE_BUSY at once where waiting might deadlock. The mask reduces an
// extended code to its primary one: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY.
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

// SQLite's progress handler: a result other than 0 interrupts the running statement. After a stop,
// the first kLooksAfterStop looks still return 0, so that a short statement can finish; with a
// limit of 3, the fourth look interrupts. m_stopped is called unchecked, as open installs the
// handler only when it was given one.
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
    // From here on the Archive owns the connection, so each early return below also rolls back an
    // open transaction and closes the file.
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
        // The codes are extended ones, hence the mask. Where whyNotWritable finds nothing to
        // blame, SQLite's own message is used.
        const int primary = rc & 0xFF;
        if (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY ||
            sqlite3_db_readonly(a.m_db, "main") == 1)
            if (std::string reason = archive::whyNotWritable(path); !reason.empty())
                return reason;
        return std::string(sqlite3_errmsg(a.m_db));
    };
    archive::Contents contents;
    // Refills contents, which notOurs then reads by reference, so a look has to come before each
    // judgement.
    const auto look = [&] { return a.waitingOut([&] { return archive::inspect(a.m_db, contents); }); };
    const auto exec = [&](const char* sql) {
        return a.waitingOut([&] { return sqlite3_exec(a.m_db, sql, nullptr, nullptr, nullptr); });
    };
    // What the file holds, before anything is written to it.
    const auto notOurs = [&](int rc) { return whyNotOurs(rc, contents, reasonOf); };
    if (auto reason = notOurs(look()))
        return failed(*reason);
    // Before the write-ahead log is chosen, which would change the file's header.
    if (contents.kind == archive::Contents::Kind::Older)
        if (std::string reason = a.upgradeOlder(path); !reason.empty())
            return failed("cannot upgrade the archive from version 1: " + reason);
    // SQLite may open a write-protected file read-only instead of refusing it, which would
    // otherwise show only at the first write.
    if (sqlite3_db_readonly(a.m_db, "main") == 1) {
        const std::string reason = archive::whyNotWritable(path);
        return failed(reason.empty() ? "the archive is read-only" : reason);
    }
    const bool empty = contents.kind == archive::Contents::Kind::Empty;
    // Pages of 16 KiB: fewer splits, fewer writes.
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
        // If another process made the archive in between, only the COMMIT is left to do. The
        // table, its indexes and the version are written in one transaction, so other processes
        // see all of them or none.
        if (contents.kind == archive::Contents::Kind::Empty)
            for (const char* sql : {schemaStatements().c_str(), version.c_str()})
                if (const int rc = exec(sql); rc != SQLITE_OK)
                    return failed(reasonOf(rc));
        if (const int rc = exec("COMMIT"); rc != SQLITE_OK)
            return failed(reasonOf(rc));
    }
    // An upgrade has prepared the statements already, unless another process did the upgrade
    // first. Preparing needs the table, so it cannot come earlier for a new archive.
    if (!a.m_insert && !a.prepareStatements())
        return failed(sqlite3_errmsg(a.m_db));
    return made;
}

bool Archive::prepareStatements()
{
    // Statements from an earlier call are released first; sqlite3_finalize ignores a null pointer,
    // as on the first call.
    sqlite3_finalize(m_insert);
    sqlite3_finalize(m_same);
    m_insert = m_same = nullptr;
    const std::string insert = insertStatement();
    // The second statement yields 1 only where station, reception time and frame all agree. IS is
    // used for the time because NULL = NULL is NULL in SQL, and two frames without a reception
    // time could then never match.
    return sqlite3_prepare_v3(m_db, insert.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &m_insert, nullptr) ==
               SQLITE_OK &&
           sqlite3_prepare_v3(
               m_db, "SELECT station = ?2 AND received_ns IS ?3 AND frame = ?4 FROM frames WHERE key = ?1",
               -1, SQLITE_PREPARE_PERSISTENT, &m_same, nullptr) == SQLITE_OK;
}

std::string Archive::upgradeOlder(const std::string& path)
{
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        const std::string reason = archive::whyNotWritable(path);
        return reason.empty() ? std::string("the archive is read-only") : reason;
    }
    return upgradeFromVersion1();
}

// Rebuilds the archive in one transaction: the old rows are read from kVersion1Table, decoded and
// inserted into the new table, and then the old table is dropped. Returns an empty string on
// success, also where another process has finished the upgrade.
std::string Archive::upgradeFromVersion1()
{
    const auto exec = [&](const std::string& sql) {
        return waitingOut([&] { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); });
    };
    // The message is copied before the ROLLBACK, which would replace it. Autocommit is on where
    // BEGIN failed or SQLite has already rolled back, and then there is nothing to undo.
    const auto failed = [&] {
        std::string reason = sqlite3_errmsg(m_db);
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return reason;
    };
    // Takes the write lock at once, so that what the inspection below finds cannot be changed by
    // another process before the upgrade ends.
    if (exec("BEGIN IMMEDIATE") != SQLITE_OK)
        return failed();
    archive::Contents contents;
    if (archive::inspect(m_db, contents) != SQLITE_OK)
        return failed();
    if (contents.kind == archive::Contents::Kind::Ours)  // upgraded by another process meanwhile
        return exec("COMMIT") == SQLITE_OK ? std::string() : failed();
    if (contents.kind != archive::Contents::Kind::Older) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return "it changed meanwhile (" + contents.difference + ")";
    }
    if (exec(std::string(upgradeFromVersion1Statements())) != SQLITE_OK ||
        exec(schemaStatements()) != SQLITE_OK || !prepareStatements())
        return failed();

    // Each frame decoded again from its line, as it was when it was added: every column of this
    // version, and the frame's identity, come from the decoder as for a log's line.
    sqlite3_stmt* rows = nullptr;
    // In rowid order, so that of two old rows that now count as the same frame, the one added
    // first is kept.
    const std::string select =
        "SELECT file, line, station, raw FROM " + std::string(kVersion1Table) + " ORDER BY rowid";
    if (sqlite3_prepare_v2(m_db, select.c_str(), -1, &rows, nullptr) != SQLITE_OK)
        return failed();
    LineDecoder decoder(true);
    std::string reason;
    int rc = SQLITE_OK;
    while (reason.empty() && (rc = sqlite3_step(rows)) == SQLITE_ROW) {
        // The pointer is fetched before the length, since fetching the text may convert the value.
        // The views hold until `rows` is stepped again, after insert has used them.
        const auto column = [&](int i) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(rows, i));
            return std::string_view(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(rows, i)));
        };
        const LineContext where{column(0), static_cast<std::uint64_t>(sqlite3_column_int64(rows, 1)),
                                column(2)};
        const LineRecord& record = decoder.decodeUtf8(column(3));
        bool added = false;
        // A line that no longer decodes to a frame stops the upgrade, since going on would lose it
        // when the old table is dropped.
        if (record.outcome == Outcome::NotAFrame)
            reason = "line " + std::to_string(where.line) + " of " + std::string(where.file) +
                     " is no beacon frame";
        else if (m_stopped && m_stopped())
            reason = "stopped by a signal";
        else if (insert(where, record, added) != SQLITE_DONE)
            rc = SQLITE_ERROR;
    }
    // An unfinished SELECT on the old table would make the DROP TABLE below fail with a lock
    // error.
    sqlite3_finalize(rows);
    if (!reason.empty()) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return reason;
    }
    const std::string finish = "DROP TABLE " + std::string(kVersion1Table) +
                               "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + "; COMMIT";
    if (rc != SQLITE_DONE || exec(finish) != SQLITE_OK)
        return failed();
    return {};
}

// Stores the frame under its key, or under the next free one where other frames hold it. If 7 is
// held by another frame and 8 is free, it goes to 8; the same frame again differs from 7, matches
// 8 and is reported with `added` false. The search relies on runs of keys without gaps: deleting
// row 7 would let that frame be stored a second time.
int Archive::insert(const LineContext& where, const LineRecord& record, bool& added)
{
    const FrameIdentity identity = frameIdentityOf(record, where.station);
    RowBinder row(m_insert, where, record, m_text);  // holds texts bound until the step
    row.bindAll();
    // An empty station is bound as an empty text, not NULL: a comparison with NULL is never true,
    // and the frame would not be recognized as the one already stored.
    sqlite3_bind_text(m_same, 2, where.station.empty() ? "" : where.station.data(),
                      static_cast<int>(where.station.size()), SQLITE_STATIC);
    if (identity.receivedNs)
        sqlite3_bind_int64(m_same, 3, *identity.receivedNs);
    else
        sqlite3_bind_null(m_same, 3);
    sqlite3_bind_text(m_same, 4, identity.beacon.empty() ? "" : identity.beacon.data(),
                      static_cast<int>(identity.beacon.size()), SQLITE_STATIC);
    // Probed on to the next key while another frame holds it: each key is tried once at most.
    for (auto key = static_cast<std::uint64_t>(frameKey(identity));; ++key) {
        // The key is counted unsigned so that it wraps where a signed one would overflow: after
        // 9223372036854775807 comes -9223372036854775808, and after -1 comes 0.
        sqlite3_bind_int64(m_insert, 1, static_cast<sqlite3_int64>(key));
        int rc = sqlite3_step(m_insert);
        // A reset keeps the bindings, so the next turn changes only the key.
        sqlite3_reset(m_insert);
        if (rc != SQLITE_DONE)
            return rc;
        if (sqlite3_changes(m_db) > 0) {
            added = true;
            return SQLITE_DONE;
        }
        sqlite3_bind_int64(m_same, 1, static_cast<sqlite3_int64>(key));
        rc = sqlite3_step(m_same);
        // Read before the reset, after which the row is gone.
        const bool same = rc == SQLITE_ROW && sqlite3_column_int(m_same, 0) == 1;
        sqlite3_reset(m_same);
        if (rc != SQLITE_ROW)
            return rc;
        if (same) {
            added = false;
            return SQLITE_DONE;
        }
    }
}

void Archive::useBulkCache()
{
    std::int64_t bytes = kBulkCache;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        bytes = std::min<std::int64_t>(bytes, static_cast<std::int64_t>(pages) * pageSize / 8);
    const std::string pragma = "PRAGMA cache_size = -" + std::to_string(bytes / 1024);
    sqlite3_exec(m_db, pragma.c_str(), nullptr, nullptr, nullptr);
}

Archive::~Archive()
{
    // The statements go first, because sqlite3_close refuses to close a connection that still has
    // some.
    sqlite3_finalize(m_insert);
    sqlite3_finalize(m_same);
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
}

// Ends the batch after an error and always returns false, so that callers can return its result.
// The message is taken first, since the resets and the ROLLBACK may change it.
bool Archive::fail(std::string& why, const char* doing)
{
    why = std::string(doing) + ": " + sqlite3_errmsg(m_db);
    sqlite3_reset(m_insert);
    sqlite3_reset(m_same);
    // SQLite rolls back by itself on some errors, such as a full disk, and a second ROLLBACK would
    // then fail.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Duplicates are left out of the message, as nothing of them was lost: with 120 new frames and
    // 30 duplicates it says 120.
    if (m_batch > 0)
        why += " (the last " + std::to_string(m_batch) + " frames were rolled back)";
    m_batch = 0;
    m_batchDuplicates = 0;
    return false;
}

bool Archive::add(const LineContext& where, const LineRecord& record, std::string& why)
{
    // Not an error: the line is passed over, and m_lastWasThere keeps its value from the frame
    // before.
    if (record.outcome == Outcome::NotAFrame)
        return true;
    // Autocommit is on exactly when no batch is open. IMMEDIATE takes the write lock here, so that
    // waiting for another writer happens before the batch and not in its middle.
    if (sqlite3_get_autocommit(m_db) &&
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(why, "cannot write");

    bool added = false;
    if (insert(where, record, added) != SQLITE_DONE)
        return fail(why, "cannot store a frame");
    // A frame already there counts towards the batch too: a second import commits as often.
    m_lastWasThere = !added;
    if (added)
        ++m_batch;
    else
        ++m_batchDuplicates;
    if (m_batch + m_batchDuplicates >= kBatchSize)
        return commit(why);
    return true;
}

bool Archive::commit(std::string& why)
{
    // Without an open batch there is nothing to do, so a call right after add has committed by
    // itself succeeds too.
    if (sqlite3_get_autocommit(m_db))
        return true;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(why, "cannot commit");
    // The totals grow only once COMMIT has succeeded, so they never count frames that were rolled
    // back.
    m_added += m_batch;
    m_duplicates += m_batchDuplicates;
    m_batch = 0;
    m_batchDuplicates = 0;
    return true;
}

}  // namespace orvella::archive
