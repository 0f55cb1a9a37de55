#include "archive/archive_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "logs/file_access.h"

namespace orvella::archive {

void CloseDatabase::operator()(sqlite3* db) const
{
    sqlite3_close(db);
}

namespace {

using Kind = logs::FileStatus::Kind;

const char* kindName(Kind kind)
{
    return kind == Kind::Fifo        ? "a FIFO"
           : kind == Kind::Directory ? "a directory"
           : kind == Kind::Device    ? "a device"
           : kind == Kind::Socket    ? "a socket"
                                     : "something else";
}

// A row of sqlite_schema: the autoindex of the unique key has no SQL.
struct Object {
    std::string type;
    std::string name;
    std::string table;
    std::optional<std::string> sql;
    [[nodiscard]] bool sameAs(const Object& other) const { return type == other.type && name == other.name; }
    friend bool operator<(const Object& a, const Object& b)
    {
        return std::tie(a.type, a.name) < std::tie(b.type, b.name);
    }
};

// The tables of query statistics that ANALYZE and PRAGMA optimize make, as SQLite makes them:
// they hold numbers for the query planner and no code, so a user's ANALYZE keeps an archive ours.
bool isStatistics(const Object& object)
{
    return object.type == "table" &&
           ((object.name == "sqlite_stat1" && object.sql == "CREATE TABLE sqlite_stat1(tbl,idx,stat)") ||
            (object.name == "sqlite_stat4" &&
             object.sql == "CREATE TABLE sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)"));
}

// Every object of the schema, in order of type and name, and the version in `version`: read
// by one statement, so that both come from the same moment although another process may be
// making the schema meanwhile. SQLite's code of a failure in `rc`.
std::vector<Object> objectsOf(sqlite3* db, std::int64_t& version, int& rc)
{
    std::vector<Object> objects;
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db,
                            "SELECT user_version, type, name, tbl_name, sql FROM pragma_user_version "
                            "LEFT JOIN sqlite_schema",
                            -1, &statement, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW)
            break;
        version = sqlite3_column_int64(statement, 0);
        const auto text = [&](int i) {
            const unsigned char* t = sqlite3_column_text(statement, i);
            return t ? std::optional<std::string>(reinterpret_cast<const char*>(t)) : std::nullopt;
        };
        if (const auto type = text(1))  // else no object at all
            objects.push_back({*type, text(2).value_or(""), text(3).value_or(""), text(4)});
        if (!objects.empty() && isStatistics(objects.back()))
            objects.pop_back();
    }
    if (rc == SQLITE_DONE)
        rc = SQLITE_OK;
    sqlite3_finalize(statement);
    std::sort(objects.begin(), objects.end());
    return objects;
}

// The objects of schemaStatements(), as SQLite keeps them, from a database of its own in memory.
const std::vector<Object>& ourObjects()
{
    static const std::vector<Object> objects = [] {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, schemaStatements().c_str(), nullptr, nullptr, nullptr);
        int rc = SQLITE_OK;
        std::int64_t version = 0;
        auto made = objectsOf(db, version, rc);
        sqlite3_close(db);
        return made;
    }();
    return objects;
}

// Where the archive at `path` is: through symbolic links, as SQLite keeps its -journal, -wal and
// -shm files beside the file itself.
std::string resolved(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    std::string file = real ? real : path;
    std::free(real);
    return file;
}

// A name from the file, quoted, and cut where it is long.
std::string quotedName(std::string_view name)
{
    constexpr std::size_t kShown = 60;
    std::string text = "\"";
    text += name.substr(0, kShown);
    text += name.size() > kShown ? "...\"" : "\"";
    return text;
}

// What the file's objects have that ours do not: an object we do not make first (a trigger, a
// view, another table or index), then one of ours made otherwise, then one of ours missing.
std::string differenceOf(const std::vector<Object>& found)
{
    const std::vector<Object>& ours = ourObjects();
    const auto find = [](const std::vector<Object>& in, const Object& object) {
        return std::find_if(in.begin(), in.end(), [&](const Object& o) { return o.sameAs(object); });
    };
    for (const Object& object : found)
        if (find(ours, object) == ours.end())
            return std::string("it holds ") + (object.type == "index" ? "an " : "a ") + object.type + " " +
                   quotedName(object.name) + " that orvella-decode does not make";
    for (const Object& object : found)
        if (const auto our = find(ours, object); our->table != object.table || our->sql != object.sql)
            return "its " + object.type + " " + quotedName(object.name) + " differs from orvella-decode's";
    for (const Object& object : ours)
        if (find(found, object) == found.end())
            return "it lacks the " + object.type + " " + quotedName(object.name);
    return {};
}

}  // namespace

Database open(const std::string& path, Access mode, std::string& why)
{
    // Looked at before SQLite opens anything: a device's open may have effects, a FIFO's read
    // waits, and SQLite would make its journal beside either (/dev/null-journal).
    if (path.empty()) {
        why = std::strerror(ENOENT);
        return nullptr;
    }
    const std::string file = resolved(path);
    for (const std::string_view suffix : {"", "-journal", "-wal", "-shm"}) {
        logs::FileStatus status;
        const int error = logs::statusAt(file + std::string(suffix), status);
        if (error == ENOENT && (!suffix.empty() || mode == Access::Write))
            continue;
        const std::string beside = "its " + std::string(suffix) + " file";
        if (error != 0) {
            why = suffix.empty() ? std::strerror(error) : beside + ": " + std::strerror(error);
            return nullptr;
        }
        if (status.kind != Kind::Regular) {
            why = (suffix.empty() ? "" : beside + " is ") + "not a regular file (" + kindName(status.kind) +
                  ")";
            return nullptr;
        }
    }

    // A name SQLite would read as a URI or an in-memory database is taken as a file's name.
    const std::string name = path.starts_with("file:") || path == ":memory:" ? "./" + path : path;
    sqlite3* opened = nullptr;
    const int flags =
        (mode == Access::Read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const int rc = sqlite3_open_v2(name.c_str(), &opened, flags, nullptr);
    Database db(opened);
    if (rc != SQLITE_OK) {
        why = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
        if (const std::string reason = mode == Access::Write ? whyNotWritable(path) : std::string();
            !reason.empty())
            why = reason;
        return nullptr;
    }
    // Before the schema is read: what the file holds decides nothing that runs.
    for (const int option : {SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_VIEW,
                             SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_DEFENSIVE})
        if (sqlite3_db_config(db.get(), option, option == SQLITE_DBCONFIG_DEFENSIVE ? 1 : 0, nullptr) !=
            SQLITE_OK) {
            why = "this SQLite cannot be made to run no trigger or view (" +
                  std::string(sqlite3_libversion()) + ")";
            return nullptr;
        }
    if (sqlite3_exec(db.get(), "PRAGMA cell_size_check = ON; PRAGMA mmap_size = 0", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db.get());
        return nullptr;
    }
    return db;
}

int inspect(sqlite3* db, Contents& contents)
{
    int rc = SQLITE_OK;
    const std::vector<Object> objects = objectsOf(db, contents.version, rc);
    if (rc != SQLITE_OK)
        return rc;

    contents.difference.clear();
    if (contents.version == 0 && objects.empty()) {
        contents.kind = Contents::Kind::Empty;
        contents.difference = "an empty database";
        return SQLITE_OK;
    }
    const std::string version =
        "schema version " + std::to_string(contents.version) + ", not " + std::to_string(kSchemaVersion);
    if (contents.version > kSchemaVersion) {
        contents.difference = version;
    } else {
        contents.difference = differenceOf(objects);
        if (contents.difference.empty() && contents.version != kSchemaVersion)
            contents.difference = version;
    }
    contents.kind = contents.difference.empty() ? Contents::Kind::Ours : Contents::Kind::NotOurs;
    return SQLITE_OK;
}

std::string whyNotWritable(const std::string& path)
{
    // SQLite makes the -wal and -shm files beside the archive, and a new archive there.
    const std::string file = resolved(path);
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    if (access(folder.c_str(), W_OK) != 0)
        return std::string("cannot write the archive's folder: ") + std::strerror(errno);
    if (access(file.c_str(), W_OK) != 0 && errno != ENOENT)
        return errno == EACCES ? std::string("the archive is read-only")
                               : std::string("the archive is read-only (") + std::strerror(errno) + ")";
    return {};
}

}  // namespace orvella::archive
