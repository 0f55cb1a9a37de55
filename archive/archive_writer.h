#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "records/report_writer.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvella::archive {

// The archive: the decoded frames in an SQLite database (WAL), one typed row each, kept for
// history on one machine. A frame is the same frame, and not added again, where its station,
// reception instant and beacon line are the same (records/frame_identity.h).
class Archive {
public:
    // Opens the archive, creating it where the file is missing or an empty database; nullptr
    // with the reason where it is not an archive of ours, down to its last trigger or index
    // (nothing is written then), is not a regular file, is read-only or cannot be opened (see
    // archive_file.h). An archive of version 1 is first upgraded in place, in one transaction:
    // where that cannot finish (a read-only file, a full disk, a lock held past the busy
    // timeout, a stop) the file is left as it was, and the reason starts "cannot upgrade the
    // archive from version 1". Where `stopped` is given and says true, a statement that still
    // runs long after (none of ours does) is interrupted, and fails as on any other error.
    [[nodiscard]] static std::unique_ptr<Archive> open(const std::string& path, std::string& why,
                                                       bool (*stopped)() = nullptr);
    ~Archive();  // rolls back what was not committed
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Adds a beacon frame (other lines are not stored) to the open batch, committing it once
    // it is full. False with the reason on an error (a full disk, a lock held too long): the
    // open batch is then rolled back.
    [[nodiscard]] bool add(const records::LineContext& where, const records::LineRecord& record,
                           std::string& why);
    // Commits the open batch: before a wait for input, so that readers see live appends, and
    // at the end. False with the reason as for add().
    [[nodiscard]] bool commit(std::string& why);

    // For a bulk import (a log read to its end, not followed): a page cache of kBulkCache, or an
    // eighth of the machine's memory where that is less, instead of the 64 MiB that a process
    // taking frames live for months keeps. SQLite takes the pages only as they are used.
    static constexpr std::int64_t kBulkCache = std::int64_t{1} << 30;
    void useBulkCache();

    [[nodiscard]] std::uint64_t added() const { return m_added; }              // committed rows
    [[nodiscard]] std::uint64_t alreadyThere() const { return m_duplicates; }  // not added again
    [[nodiscard]] std::uint64_t uncommitted() const { return m_batch; }
    // The connection, for the alarm store (archive/alarm_store.h), whose rows go into the same
    // transactions as the frames'.
    [[nodiscard]] sqlite3* connection() const { return m_db; }
    // Whether the last frame add() took was already there (a log read again).
    [[nodiscard]] bool lastWasThere() const { return m_lastWasThere; }

    // How long a write waits for another writer's lock before it gives up, in milliseconds.
    static constexpr int kBusyTimeout = 5000;
    // Frames per transaction: big enough to cost little per frame, small enough to bound the
    // write-ahead log.
    static constexpr std::uint64_t kBatchSize = 20000;

    // How often a long statement looks whether to stop, in SQLite's steps, and how many looks
    // after the stop it may still run: an insert or a commit of ours takes a few hundred steps.
    static constexpr int kStepsPerLook = 1000;
    static constexpr int kLooksAfterStop = 100;

private:
    Archive(sqlite3* db, bool (*stopped)()) : m_db(db), m_stopped(stopped) {}
    [[nodiscard]] bool fail(std::string& why, const char* doing);
    // Makes version 2 from version 1 under the write lock open; the reason where it cannot.
    // Version 1 upgraded in place, where the file can be written: empty, or why not.
    [[nodiscard]] std::string upgradeOlder(const std::string& path);
    [[nodiscard]] std::string upgradeFromVersion1();
    [[nodiscard]] bool prepareStatements();
    // Inserts a frame, under the next free key where another frame holds its own: SQLITE_DONE
    // and whether it was new in `added`, else SQLite's code.
    [[nodiscard]] int insert(const records::LineContext& where, const records::LineRecord& record,
                             bool& added);
    // Runs `step` again while the database is busy, up to the busy timeout. SQLite's busy handler
    // covers most waits, but not all: a connection that has read must not wait for a lock that
    // another reader may want too, and so switching a new file to the write-ahead log while
    // another process does the same fails at once.
    template <typename Step>
    [[nodiscard]] int waitingOut(Step step);
    static int stopLongStatement(void* self);  // SQLite's progress handler

    sqlite3* m_db = nullptr;
    bool (*m_stopped)() = nullptr;
    int m_looksAfterStop = 0;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_same = nullptr;  // whether the frame under a key is the one being added
    std::uint64_t m_added = 0;
    std::uint64_t m_batch = 0;  // rows added in the open transaction
    std::uint64_t m_batchDuplicates = 0;
    bool m_lastWasThere = false;
    std::uint64_t m_duplicates = 0;
    std::string m_text;  // the texts of one row, bound without a copy
};

}  // namespace orvella::archive
