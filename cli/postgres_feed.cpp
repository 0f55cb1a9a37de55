// The feed of --postgres: the frames into PostgreSQL's table orvella_frames (docs/postgresql.sql)
// with libpq. Each batch is copied into a temporary staging table and inserted from there,
// leaving out the frames the table already has by its unique key on the frame's identity, so
// that a batch sent again, or a log imported again, adds nothing.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <libpq-fe.h>

#include "cli/batch_feed.h"
#include "cli/feed.h"
#include "records/frame_identity.h"
#include "records/record_columns.h"

namespace orvella::cli {
namespace {

using records::Column;
using records::ColumnType;
using records::kColumns;

// The queries and messages of checkTable spell this name out, so a new name has to be changed
// there as well.
constexpr std::string_view kTable = "orvella_frames";
constexpr std::string_view kStaging = "orvella_staging";
// PQputCopyData takes its length as an int, so a batch goes out in pieces of 1 MiB. A piece may
// end in the middle of a row: the server joins them again.
constexpr std::size_t kCopyChunk = 1 << 20;

// The type PostgreSQL names (format_type) for a column of the record.
std::string_view postgresType(ColumnType type)
{
    // checkTable compares these as text with what the server answers, so they need format_type's
    // long spelling; "timestamptz" would match no column.
    switch (type) {
    case ColumnType::Text:
        return "text";
    case ColumnType::Boolean:
        return "boolean";
    case ColumnType::Integer:
        return "integer";
    case ColumnType::BigInteger:
        return "bigint";
    case ColumnType::Number:
        return "double precision";
    case ColumnType::UtcTime:
        return "timestamp with time zone";
    case ColumnType::GpsTime:
        return "timestamp without time zone";
    }
    return "?";
}

// The columns the rows fill, in the order of the copied text: the reception instant in
// nanoseconds (the key's), then the CSV's columns.
std::string copiedColumns(bool limits, bool look)
{
    // The same list serves COPY and both sides of the INSERT. Its conditions have to leave out
    // just the columns that the CSV writer leaves out under the same two flags, as COPY matches
    // fields to names by position alone.
    std::string names = "received_ns";
    for (const Column& column : kColumns)
        if (column.kept != records::Kept::Archive && (limits || column.source != records::Source::Limits) &&
            (look || column.source != records::Source::Look))
            names += ", " + std::string(column.key);
    return names;
}

// Frees a result at the end of its scope, also on an early return. Texts from PQgetvalue or
// PQresultErrorField live inside the result and must be copied before that.
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;
// Closing the connection ends the session, and the temporary staging table goes with it.
struct ConnectionDeleter {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};

// libpq's message on one line: its line breaks and the tabs after them as one blank.
std::string trimmed(std::string_view text)
{
    // "no answer\n\tIs it running?\n" becomes "no answer Is it running?": the tab adds no second
    // blank, and the one from the last line break is taken off at the end.
    std::string line;
    for (const char c : text)
        if (c != '\n' && c != '\t')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The connection, the staging table made on it, and the statements of a batch.
class Connection {
public:
    Connection(const std::string& conninfo, bool limits, bool look) : m_columns(copiedColumns(limits, look))
    {
        // The conninfo's own values come after these defaults, and win.
        const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
        const char* values[] = {"10", "orvella-decode", conninfo.c_str(), nullptr};
        // The 1 lets libpq expand dbname as a whole connection string. The call waits for the
        // outcome but reports no failure here: connected() finds it by the status.
        m_connection.reset(PQconnectdbParams(keys, values, 1));
    }

    // The table's columns and key against the record's; the reason where they do not fit.
    [[nodiscard]] std::string checkTable()
    {
        if (!connected())
            return "cannot connect: " + m_error;
        // to_regclass gives null for a table that does not exist instead of an error, so that case
        // arrives as an empty result and gets its own message. Numbers above 0 leave out the
        // system columns.
        const Result columns(PQexec(m_connection.get(),
                                    "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute "
                                    "WHERE attrelid = to_regclass('orvella_frames') AND attnum > 0 AND "
                                    "NOT attisdropped"));
        if (PQresultStatus(columns.get()) != PGRES_TUPLES_OK)
            return trimmed(PQresultErrorMessage(columns.get()));
        if (PQntuples(columns.get()) == 0)
            return "there is no table orvella_frames: make it with docs/postgresql.sql";
        std::vector<std::pair<std::string, std::string>> present;
        for (int row = 0; row < PQntuples(columns.get()); ++row)
            present.emplace_back(PQgetvalue(columns.get(), row, 0), PQgetvalue(columns.get(), row, 1));
        // All columns are asked for, also those of limits and look that these settings do not
        // fill, so a table that passes will serve any settings.
        std::vector<std::pair<std::string_view, std::string_view>> needed{{"received_ns", "bigint"}};
        for (const Column& column : kColumns)
            if (column.kept != records::Kept::Archive)
                needed.emplace_back(column.key, postgresType(column.type));
        for (const auto& column : needed) {
            const std::string_view name = column.first;
            const std::string_view type = column.second;
            const auto found =
                std::find_if(present.begin(), present.end(), [&](const auto& p) { return p.first == name; });
            if (found == present.end())
                return "the table orvella_frames has no column " + std::string(name) + " (" +
                       std::string(type) + "): make it with docs/postgresql.sql";
            if (found->second != type)
                return "the table orvella_frames's column " + std::string(name) + " is " + found->second +
                       ", not " + std::string(type) + ": make it with docs/postgresql.sql";
        }
        // Looks for the key in the index definition as the server writes it, with "right" in
        // quotes. NULLS NOT DISTINCT is needed because a frame may lack a station or a reception
        // time: nulls would otherwise count as different, and such a frame sent twice would be
        // stored twice.
        const Result key(
            PQexec(m_connection.get(),
                   "SELECT count(*) FROM pg_index WHERE indrelid = to_regclass('orvella_frames') "
                   "AND indisunique AND indnullsnotdistinct AND "
                   "pg_get_indexdef(indexrelid) LIKE '%(station, received_ns, \"right\"(raw, 122))%'"));
        if (PQresultStatus(key.get()) != PGRES_TUPLES_OK)
            return trimmed(PQresultErrorMessage(key.get()));
        if (std::string_view(PQgetvalue(key.get(), 0, 0)) == "0")
            return "the table orvella_frames has no unique key on (station, received_ns, right(raw, 122)) "
                   "with "
                   "NULLS NOT DISTINCT: make it with docs/postgresql.sql";
        return {};
    }

    // One batch in one transaction: copied into the staging table, inserted from there.
    Attempt send(std::string_view rows)
    {
        if (!ready())
            return {Attempt::Verdict::Retry, "cannot connect: " + m_error};
        std::size_t added = 0;
        // Each step runs only if the one before succeeded. ON CONFLICT DO NOTHING skips the frames
        // already stored, and the count covers only the rows put in: of 500 copied frames with 20
        // known ones, `added` is 480. If the connection breaks during COMMIT, the batch may be
        // stored or not; sending it again is right in both cases.
        if (!exec("BEGIN") || !copy(rows) ||
            !exec("INSERT INTO " + std::string(kTable) + " (" + m_columns + ") SELECT " + m_columns +
                      " FROM " + std::string(kStaging) + " ON CONFLICT DO NOTHING",
                  &added) ||
            !exec("COMMIT")) {
            // Taken before ROLLBACK, whose own failure would overwrite the error and its SQLSTATE.
            Attempt failed = failure();
            // On a living connection the failed transaction is still open, and the server would
            // refuse the next statements. With a lost connection the server rolls back by itself.
            if (PQstatus(m_connection.get()) == CONNECTION_OK)
                exec("ROLLBACK");
            return failed;
        }
        return {Attempt::Verdict::Written, {}, added};
    }

private:
    // Connected, with the staging table.
    bool ready()
    {
        if (!connected())
            return false;
        // Made before BEGIN, so that a rollback of the batch does not take the table away while
        // m_staged says it is there. LIKE brings the columns but not the unique key, so a frame
        // twice in one batch can be copied, and the INSERT sorts it out. Each commit empties the
        // table.
        if (!m_staged)
            m_staged = exec("CREATE TEMPORARY TABLE IF NOT EXISTS " + std::string(kStaging) + " (LIKE " +
                            std::string(kTable) + ") ON COMMIT DELETE ROWS");
        return m_staged;
    }

    // After a lost connection, connects again.
    bool connected()
    {
        // The status changes only once a call has met the broken connection. So a batch fails
        // first, and the next one connects again here.
        if (PQstatus(m_connection.get()) != CONNECTION_OK) {
            // The temporary table went with the old session.
            m_staged = false;
            PQreset(m_connection.get());
            if (PQstatus(m_connection.get()) != CONNECTION_OK) {
                m_error = trimmed(PQerrorMessage(m_connection.get()));
                m_sqlState.clear();
                return false;
            }
        }
        return true;
    }

    bool exec(const std::string& statement, std::size_t* rows = nullptr)
    {
        const Result result(PQexec(m_connection.get(), statement.c_str()));
        // Only for statements that return no rows; a SELECT would end as an error here.
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            return keepError(result.get());
        // PQcmdTuples gives the count as text, such as "480". For a statement without a count the
        // text is empty, and *rows stays as it was.
        if (rows)
            std::from_chars(PQcmdTuples(result.get()),
                            PQcmdTuples(result.get()) + std::strlen(PQcmdTuples(result.get())), *rows);
        return true;
    }

    bool copy(std::string_view rows)
    {
        const std::string statement =
            "COPY " + std::string(kStaging) + " (" + m_columns + ") FROM STDIN WITH (FORMAT csv)";
        {
            const Result result(PQexec(m_connection.get(), statement.c_str()));
            // The server has agreed to take data. Until the copy is ended, the connection serves
            // nothing else.
            if (PQresultStatus(result.get()) != PGRES_COPY_IN)
                return keepError(result.get());
        }
        for (std::size_t at = 0; at < rows.size(); at += kCopyChunk) {
            const std::size_t size = std::min(kCopyChunk, rows.size() - at);
            if (PQputCopyData(m_connection.get(), rows.data() + at, static_cast<int>(size)) != 1)
                return keepError(nullptr);
        }
        // The null ends the copy normally; a text there would make the server fail it.
        if (PQputCopyEnd(m_connection.get(), nullptr) != 1)
            return keepError(nullptr);
        bool ok = true;
        // The pieces were only handed over so far: whether the server accepted the rows, say a
        // value of the wrong type, shows in these results. They are read up to the null that ends
        // the command.
        while (PGresult* next = PQgetResult(m_connection.get())) {
            const Result result(next);
            if (PQresultStatus(next) != PGRES_COMMAND_OK)
                ok = keepError(next);
        }
        return ok;
    }

    // Returns false so that a failing step can keep its error and return in one statement. A null
    // result stands for an error of libpq itself, which has no SQLSTATE.
    bool keepError(const PGresult* result)
    {
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        m_sqlState = state ? state : "";
        const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        // The primary message comes without severity, detail or context; the connection's message
        // fills in where there is none.
        m_error = trimmed(primary ? primary : PQerrorMessage(m_connection.get()));
        if (m_error.empty())
            m_error = trimmed(PQerrorMessage(m_connection.get()));
        return false;
    }

    // A lost connection, a server shutting down, short of resources, or a conflict of
    // transactions may pass; any other error (a refused value, a permission) will not.
    [[nodiscard]] Attempt failure() const
    {
        // Decided by the class at the start of the SQLSTATE: 40P01, a deadlock, is tried again,
        // while 23502, a null where none is allowed, is refused. An empty state is an error of
        // libpq's own, counted as passing.
        const bool passing = PQstatus(m_connection.get()) != CONNECTION_OK || m_sqlState.empty() ||
                             m_sqlState.starts_with("08") || m_sqlState.starts_with("57P") ||
                             m_sqlState.starts_with("53") || m_sqlState.starts_with("40");
        return {passing ? Attempt::Verdict::Retry : Attempt::Verdict::Refused, m_error};
    }

    std::unique_ptr<PGconn, ConnectionDeleter> m_connection;
    // Fixed for the life of the connection, as the rows are made with the same settings.
    const std::string m_columns;
    // True only while the present session has the staging table.
    bool m_staged = false;
    std::string m_error;
    // Set together with m_error, since failure() judges the one and reports the other.
    std::string m_sqlState;
};

}  // namespace

std::string postgresConninfoError(const std::string& conninfo)
{
    char* error = nullptr;
    // Only reads the string and contacts no server. It sets values just for what the string itself
    // holds, not for defaults or the environment, so a password in PGPASSWORD is not found below.
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        // The message is copied before it is freed. It may be null when memory ran out.
        std::string why = error ? trimmed(error) : "cannot read the connection string";
        PQfreemem(error);
        return "--postgres: " + why;
    }
    bool password = false;
    // Runs to the end instead of returning at the password, so that the options are freed on both
    // paths. An empty "password=" does not count.
    for (const PQconninfoOption* option = options; option->keyword; ++option)
        password =
            password || (std::string_view(option->keyword) == "password" && option->val && *option->val);
    PQconninfoFree(options);
    if (password)
        return "--postgres: a password goes in PGPASSWORD or ~/.pgpass, not on the command line, where every "
               "user sees it";
    return {};
}

std::unique_ptr<Feed> openPostgresFeed(const PostgresSettings& settings, std::string& why)
{
    // Shared, because the sender below keeps using the connection after this function has
    // returned.
    auto connection = std::make_shared<Connection>(settings.conninfo, settings.limits, settings.look);
    // Checked before the first frame, so a wrong table is told at the start rather than by a
    // refused batch. On success this also leaves `why` empty.
    why = connection->checkTable();
    if (!why.empty()) {
        why = "postgres: " + why;
        return nullptr;
    }
    // Gets the same flags as the connection, so that its fields match copiedColumns. The COPY
    // statement announces no header, so nothing but rows may go into the batch.
    const std::shared_ptr<records::ReportWriter> writer =
        records::makeWriter(records::Format::Csv, settings.limits, settings.look);
    auto maker = [writer](records::OutputBuffer& out, const records::LineContext& where,
                          const records::LineRecord& record) {
        // A line that is no frame adds no row, and the 0 keeps it out of the count.
        if (record.outcome == Outcome::NotAFrame)
            return std::size_t{0};
        const records::FrameIdentity identity = records::frameIdentityOf(record, where.station);
        // Without a reception time the field stays empty, which COPY reads as null in CSV. The
        // time 2026-01-05T00:33:46.01025Z starts the row with 1767573226010250000.
        if (identity.receivedNs) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, *identity.receivedNs).ptr;
            out.append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
        }
        // Needed with or without a reception time: it ends the first field, and the writer adds
        // the others and the end of the row.
        out.append(",");
        writer->write(out, where, record);
        return std::size_t{1};
    };
    BatchSettings batches;
    batches.name = "postgres";
    batches.unit = "frames";
    // send reports how many rows were new, which can be fewer than the batch held.
    batches.tellsAdded = true;
    batches.batchPoints = settings.batchFrames;
    batches.batchTime = settings.batchTime;
    batches.retryFor = settings.retryFor;
    auto sender = [connection](std::string_view rows, std::size_t, const std::atomic<bool>&) {
        return connection->send(rows);  // libpq's calls cannot be abandoned: a silent server is waited for
    };
    return makeBatchFeed(batches, std::move(maker), std::move(sender));
}

}  // namespace orvella::cli
