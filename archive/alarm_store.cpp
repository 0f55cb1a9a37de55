/*
 * Keeps alarms in SQLite as a log of events in alarm_events and one current row per alarm in
 * alarms. record() is the single writer of both: it reads the current status, runs the event
 * through alarms::apply, logs the event and replaces the row. act() wraps that in a transaction
 * after asking alarms::refusal, while useLimits() sets the limit file that later state changes
 * refer to. The methods return false with the reason in `why` when a step fails.
 */
#include "archive/alarm_store.h"

#include <array>
#include <cmath>
#include <utility>

#include <sqlite3.h>

#include "archive/archive_writer.h"
#include "decoder/iso_date_time.h"
#include "timescale/received_time.h"

namespace orvella::archive {

using alarms::Event;
using alarms::EventKind;

namespace {

// The staleness alarm is stored under an empty key, so the satellite and key columns together
// still identify it.
std::string keyText(std::size_t key)
{
    return key == alarms::kStaleKey ? std::string() : std::string(limits::keyName(key));
}

// A prepared statement, finalised on every path.
class Statement {
public:
    // A failed prepare leaves the statement null, so callers check ok() before they bind or step.
    // Finalising a null statement does nothing.
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_statement); }
    // A copy would finalise the same handle twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    [[nodiscard]] bool ok() const { return m_rc == SQLITE_OK; }
    // Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite copy the bytes at
    // once, so a temporary such as keyText()'s result may be gone before step().
    Statement& text(int i, std::string_view value)
    {
        sqlite3_bind_text(m_statement, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& optionalText(int i, std::string_view value)
    {
        return value.empty() ? null(i) : text(i, value);
    }
    Statement& integer(int i, std::int64_t value)
    {
        sqlite3_bind_int64(m_statement, i, value);
        return *this;
    }
    Statement& number(int i, double value)
    {
        // NaN means "no value" and is stored as NULL; columnNumber() turns NULL back into NaN.
        if (std::isnan(value))
            return null(i);
        sqlite3_bind_double(m_statement, i, value);
        return *this;
    }
    Statement& null(int i)
    {
        sqlite3_bind_null(m_statement, i);
        return *this;
    }
    int step() { return sqlite3_step(m_statement); }
    [[nodiscard]] std::string columnText(int i) const
    {
        // The text is fetched before its length, since fetching it may convert the column and
        // change the byte count. SQLite's pointer lasts only until the next step, hence the copy;
        // NULL becomes an empty string.
        const auto* text = sqlite3_column_text(m_statement, i);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(m_statement, i)))
                    : std::string();
    }
    [[nodiscard]] bool isNull(int i) const { return sqlite3_column_type(m_statement, i) == SQLITE_NULL; }
    // NULL reads as 0 here, so callers for whom the two differ ask isNull() first.
    [[nodiscard]] std::int64_t columnInteger(int i) const { return sqlite3_column_int64(m_statement, i); }
    [[nodiscard]] double columnNumber(int i) const
    {
        return isNull(i) ? limits::kNoLimit : sqlite3_column_double(m_statement, i);
    }

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_rc = SQLITE_OK;
};

// Times are stored as whole nanoseconds since the epoch, and nsOf() is the exact reverse.
alarms::Time timeOf(std::int64_t ns)
{
    return alarms::Time{std::chrono::nanoseconds{ns}};
}
std::int64_t nsOf(alarms::Time time)
{
    return time.time_since_epoch().count();
}

// One row of alarms as a status; a column set of satellite, key, state, stale, acknowledged,
// shelved_until_ns, since_ns from `first`.
alarms::Status statusOf(const Statement& s, int first)
{
    alarms::Status status;
    status.state = alarms::stateFromText(s.columnText(first + 2)).value_or(limits::State::InLimits);
    status.stale = s.columnInteger(first + 3) != 0;
    status.acknowledged = s.columnInteger(first + 4) != 0;
    // Without this check a NULL would become a shelf that ended at the epoch instead of no shelf.
    if (!s.isNull(first + 5))
        status.shelvedUntil = timeOf(s.columnInteger(first + 5));
    status.since = timeOf(s.columnInteger(first + 6));
    return status;
}

AlarmId idOf(const Statement& s, int first)
{
    const auto key = limits::keyIndex(s.columnText(first + 1));
    return {s.columnText(first), key ? *key : alarms::kStaleKey};
}

}  // namespace

// Splits at the first slash and wants a satellite name before it. "A/stale" gives satellite A with
// kStaleKey; any other word after the slash must be a key that limits::keyIndex knows.
std::optional<AlarmId> parseAlarmId(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0)
        return std::nullopt;
    const std::string_view key = text.substr(slash + 1);
    AlarmId id{std::string(text.substr(0, slash)), alarms::kStaleKey};
    if (key == "stale")
        return id;
    const auto index = limits::keyIndex(key);
    if (!index)
        return std::nullopt;
    id.key = *index;
    return id;
}

std::string alarmIdText(const AlarmId& id)
{
    // The written form says "stale" where the tables hold an empty key.
    return id.satellite + '/' + (id.key == alarms::kStaleKey ? std::string("stale") : keyText(id.key));
}

// SQLite keeps the message of the latest call on the connection, so this must run before any other
// call on it. It returns false so that callers can fail and return in one statement.
bool AlarmStore::fail(std::string& why)
{
    why = sqlite3_errmsg(m_db);
    return false;
}

bool AlarmStore::useLimits(std::string_view path, std::string_view hash, std::string& why)
{
    Statement insert(m_db, "INSERT INTO alarm_limits (path, hash) VALUES (?, ?) ON CONFLICT DO NOTHING");
    if (!insert.ok() || insert.text(1, path).text(2, hash).step() != SQLITE_DONE)
        return fail(why);
    // The id is looked up rather than taken from the insert, because an insert that met an
    // existing row adds nothing and yields no new row id.
    Statement find(m_db, "SELECT id FROM alarm_limits WHERE path = ? AND hash = ?");
    if (!find.ok() || find.text(1, path).text(2, hash).step() != SQLITE_ROW)
        return fail(why);
    // Kept for the record() calls that follow; a failure above leaves the earlier id in place.
    m_limits = find.columnInteger(0);
    return true;
}

bool AlarmStore::status(const AlarmId& id, alarms::Status& status, std::string& why)
{
    Statement find(m_db, "SELECT satellite, key, state, stale, acknowledged, shelved_until_ns, since_ns "
                         "FROM alarms WHERE satellite = ? AND key = ?");
    if (!find.ok())
        return fail(why);
    find.text(1, id.satellite).text(2, keyText(id.key));
    const int rc = find.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return fail(why);
    // An alarm without a row has never had an event, so it gets the default status, normal with
    // nothing to acknowledge, and the call succeeds.
    status = rc == SQLITE_ROW ? statusOf(find, 0) : alarms::Status{};
    return true;
}

// No transaction is opened here. If the second write fails, the event already inserted stays
// unless the caller has a transaction to roll back, as act() does.
bool AlarmStore::record(const Event& event, const records::EventPlace& place, std::string& why)
{
    const AlarmId id{event.satellite, event.key};
    alarms::Status status;
    if (!this->status(id, status, why))
        return false;
    alarms::apply(status, event);
    // True only for raised, changed and returned events of a record key. The others have no
    // meaningful from and to states, so those columns and the limit file's id become NULL.
    const bool states = event.key != alarms::kStaleKey && event.kind != EventKind::Acknowledged &&
                        event.kind != EventKind::Shelved && event.kind != EventKind::Unshelved;
    Statement insert(m_db, "INSERT INTO alarm_events (event, satellite, key, station, from_state, to_state, "
                           "value, limit_value, time_ns, utc, received, file, line, user, comment, until_ns, "
                           "limits_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert.ok())
        return fail(why);
    insert.text(1, alarms::eventName(event.kind)).text(2, event.satellite).text(3, keyText(event.key));
    insert.text(4, place.station);
    insert.optionalText(5, states ? alarms::stateText(event.from) : "");
    insert.optionalText(6, states ? alarms::stateText(event.to) : "");
    insert.number(7, event.value).number(8, event.limit).integer(9, nsOf(event.at));
    if (place.utc) {
        std::array<char, 32> text{};
        char* end = putIsoDateTime(text.data(), *place.utc, 'T');
        *end++ = 'Z';
        // The text has no terminating null of its own, so its length comes from the end pointer,
        // past the added Z.
        insert.text(10, std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
    } else {
        insert.null(10);
    }
    if (place.received) {
        std::array<char, timescale::kReceivedTimeLength> text{};
        const char* end = timescale::putReceivedTime(text.data(), *place.received);
        insert.text(11, std::string_view(text.data(), static_cast<std::size_t>(end - text.data())));
    } else {
        insert.null(11);
    }
    insert.optionalText(12, place.file);
    // A line number means something only within a file, so without one it is NULL, which history()
    // reads back as 0.
    if (place.file.empty())
        insert.null(13);
    else
        insert.integer(13, static_cast<std::int64_t>(place.line));
    insert.optionalText(14, event.user).optionalText(15, event.comment);
    if (event.until)
        insert.integer(16, nsOf(*event.until));
    else
        insert.null(16);
    if (m_limits && states)
        insert.integer(17, *m_limits);
    else
        insert.null(17);
    if (insert.step() != SQLITE_DONE)
        return fail(why);
    // Read before the upsert below, whose own insert into alarms could replace the connection's
    // last row id.
    const std::int64_t eventId = sqlite3_last_insert_rowid(m_db);
    // The first event of an alarm inserts its row, and later ones overwrite it; `excluded` names
    // the values this statement tried to insert. last_event ties the row to the event that
    // produced it.
    Statement upsert(m_db,
                     "INSERT INTO alarms (satellite, key, state, stale, acknowledged, shelved_until_ns, "
                     "since_ns, last_event) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (satellite, key) "
                     "DO UPDATE SET state = excluded.state, stale = excluded.stale, acknowledged = "
                     "excluded.acknowledged, shelved_until_ns = excluded.shelved_until_ns, since_ns = "
                     "excluded.since_ns, last_event = excluded.last_event");
    if (!upsert.ok())
        return fail(why);
    upsert.text(1, id.satellite).text(2, keyText(id.key)).text(3, alarms::stateText(status.state));
    upsert.integer(4, status.stale ? 1 : 0).integer(5, status.acknowledged ? 1 : 0);
    if (status.shelvedUntil)
        upsert.integer(6, nsOf(*status.shelvedUntil));
    else
        upsert.null(6);
    upsert.integer(7, nsOf(status.since)).integer(8, eventId);
    if (upsert.step() != SQLITE_DONE)
        return fail(why);
    return true;
}

bool AlarmStore::statuses(bool listedOnly, std::vector<AlarmRow>& rows, std::string& why)
{
    Statement all(m_db,
                  "SELECT satellite, key, state, stale, acknowledged, shelved_until_ns, since_ns FROM alarms "
                  "ORDER BY satellite, key");
    if (!all.ok())
        return fail(why);
    // Cleared only once the query is ready, so a failed prepare leaves the caller's rows alone,
    // while a failure midway leaves those read so far.
    rows.clear();
    int rc = SQLITE_ROW;
    while ((rc = all.step()) == SQLITE_ROW) {
        AlarmRow row{idOf(all, 0), statusOf(all, 0)};
        // The filter uses Status::listed(), so the rule for what an operator sees stays in one
        // place and not also in SQL.
        if (!listedOnly || row.status.listed())
            rows.push_back(std::move(row));
    }
    // The loop stops at the first result that is not a row: SQLITE_DONE is the normal end,
    // anything else an error.
    return rc == SQLITE_DONE || fail(why);
}

bool AlarmStore::history(const AlarmId& id, std::vector<StoredEvent>& events, std::string& why)
{
    // The left join keeps events that have no limit file, such as operators' acts; their path and
    // hash come back empty. Events sort by their own time, so a late frame's event takes its place
    // among older ones, and the id settles equal times.
    Statement find(m_db,
                   "SELECT e.event, e.station, e.from_state, e.to_state, e.value, e.limit_value, e.time_ns, "
                   "e.received, e.file, e.line, e.user, e.comment, e.until_ns, l.path, l.hash "
                   "FROM alarm_events e LEFT JOIN alarm_limits l ON l.id = e.limits_id "
                   "WHERE e.satellite = ? AND e.key = ? ORDER BY e.time_ns, e.id");
    if (!find.ok())
        return fail(why);
    find.text(1, id.satellite).text(2, keyText(id.key));
    events.clear();
    int rc = SQLITE_ROW;
    while ((rc = find.step()) == SQLITE_ROW) {
        StoredEvent stored;
        Event& e = stored.event;
        e.kind = alarms::eventFromName(find.columnText(0)).value_or(EventKind::Raised);
        e.satellite = id.satellite;
        e.key = id.key;
        stored.place.station = find.columnText(1);
        // Events stored without states read back as InLimits on both sides.
        e.from = alarms::stateFromText(find.columnText(2)).value_or(limits::State::InLimits);
        e.to = alarms::stateFromText(find.columnText(3)).value_or(limits::State::InLimits);
        e.value = find.columnNumber(4);
        e.limit = find.columnNumber(5);
        e.at = timeOf(find.columnInteger(6));
        if (!find.isNull(7))
            stored.place.received = timescale::parseReceivedTime(find.columnText(7));
        stored.place.file = find.columnText(8);
        stored.place.line = static_cast<std::uint64_t>(find.columnInteger(9));
        e.user = find.columnText(10);
        e.comment = find.columnText(11);
        if (!find.isNull(12))
            e.until = timeOf(find.columnInteger(12));
        stored.limitsPath = find.columnText(13);
        stored.limitsHash = find.columnText(14);
        events.push_back(std::move(stored));
    }
    return rc == SQLITE_DONE || fail(why);
}

bool AlarmStore::act(const AlarmId& id, EventKind act, const std::string& user, const std::string& comment,
                     std::optional<alarms::Time> until, alarms::Time now, std::string& why)
{
    // IMMEDIATE takes the write lock before the status is read, so no other connection can change
    // the alarm between the refusal check and the write. If it fails, no transaction is open and
    // there is nothing to roll back.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(why);
    // Leaves `why` as it is, so the caller learns the first failure and not the outcome of the
    // rollback.
    const auto rollback = [&] {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    alarms::Status status;
    if (!this->status(id, status, why))
        return rollback();
    // A refused act is reported like a failure, with the refusal's words in `why`, and nothing is
    // written.
    if (auto refusal = alarms::refusal(status, act, now, until)) {
        why = std::move(*refusal);
        return rollback();
    }
    Event event;
    event.kind = act;
    event.satellite = id.satellite;
    event.key = id.key;
    event.at = now;
    event.user = user;
    event.comment = comment;
    event.until = until;
    // An act comes from no frame, so its place is empty. record() reads the status again, within
    // the same transaction, and so sees the one just checked.
    if (!record(event, {}, why))
        return rollback();
    // The message is taken before the ROLLBACK, which would replace it.
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        (void)fail(why);
        return rollback();
    }
    return true;
}

AlarmArchive::~AlarmArchive() = default;

std::unique_ptr<AlarmArchive> openAlarmArchive(const std::string& path, std::string& why)
{
    auto archive = Archive::open(path, why);
    if (!archive)
        return nullptr;
    // Taken before the archive is moved: the initialisers in the braces run left to right, so by
    // the second one `archive` is already null. The store borrows this connection from the archive
    // held beside it.
    sqlite3* db = archive->connection();
    return std::unique_ptr<AlarmArchive>(new AlarmArchive{std::move(archive), AlarmStore(db)});
}

}  // namespace orvella::archive
