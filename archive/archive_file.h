#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/archive_schema.h"

struct sqlite3;

// The archive file of orvella-decode --archive, which orvella-chart reads too: opening one, and
// what it holds. Archives are passed between stations, so a file that claims to be one is
// outside input: it is opened with SQLite's defences on, and used only where it holds exactly
// the tables and indexes this program makes.
namespace orvella::archive {

struct CloseDatabase {
    void operator()(sqlite3* db) const;
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

// Opens the archive at `path`, to read or to write. Before SQLite sees the name, the name and
// its -journal, -wal and -shm files beside it must each be a regular file or missing; anything
// else (a device such as /dev/null, a FIFO, a folder) is refused, so that nothing is made
// beside it. A missing archive is refused for reading; for writing SQLite makes it, empty. The
// connection runs no trigger or view, trusts nothing in the file's schema and lets no statement
// change the schema by hand (SQLITE_DBCONFIG_DEFENSIVE); it checks the size of every cell it
// reads. nullptr with the reason where the archive cannot be opened.
enum class Access { Read, Write };
[[nodiscard]] Database open(const std::string& path, Access mode, std::string& why);

// What an open archive holds, read without writing to it.
struct Contents {
    enum class Kind { Ours, Empty, NotOurs };
    Kind kind = Kind::NotOurs;
    std::int64_t version = 0;  // PRAGMA user_version
    // What differs from this program's archive, e.g. 'it holds a trigger "eat" that
    // orvella-decode does not make', 'schema version 7, not 1', 'an empty database'.
    std::string difference;
};
// SQLITE_OK and `contents`; else SQLite's code of the failure (SQLITE_NOTADB: not a
// database). Ours only where the version is kSchemaVersion and the schema holds exactly the
// objects schemaStatements() makes, with their SQL as it writes them: any other table, index, trigger or
// view makes the file NotOurs. Empty: version 0 and no object at all.
[[nodiscard]] int inspect(sqlite3* db, Contents& contents);

// Why the archive at `path` cannot be written, as its folder and the file tell: "cannot write
// the archive's folder: Read-only file system", "the archive is read-only"; empty where both
// look writable. SQLite's own word for these is only "unable to open database file".
[[nodiscard]] std::string whyNotWritable(const std::string& path);

}  // namespace orvella::archive
