#pragma once

#include <memory>
#include <string>

#include "records/report_writer.h"

// Where orvella-decode keeps the frames it decodes, beside the records it writes: the archive
// of --archive, or nowhere.
namespace orvella::cli {

class RecordStore {
public:
    virtual ~RecordStore() = default;
    // Takes a decoded line (only a beacon frame is kept). False with the reason on an error
    // (a full disk, a lock held too long), after which what was not committed is gone.
    [[nodiscard]] virtual bool add(const records::LineContext& where, const records::LineRecord& record,
                                   std::string& why) = 0;
    // Makes what was taken lasting, for others to read. False with the reason as for add().
    [[nodiscard]] virtual bool commit(std::string& why) = 0;
    // Whether to commit before a read of `fd`: where the read may wait, so that others see the
    // frames meanwhile.
    [[nodiscard]] virtual bool mayWait(int fd) const = 0;
    // What the store gained, for standard error ("12 frames added, 0 already there"); empty for
    // a store that tells nothing.
    [[nodiscard]] virtual std::string summary() const = 0;
};

// Keeps nothing: without --archive, and in a build without the archive.
class NullStore final : public RecordStore {
public:
    bool add(const records::LineContext&, const records::LineRecord&, std::string&) override { return true; }
    bool commit(std::string&) override { return true; }
    [[nodiscard]] bool mayWait(int) const override { return false; }
    [[nodiscard]] std::string summary() const override { return {}; }
};

// Whether this build has the archive (the Windows build has none: Debian has no SQLite for
// MinGW-w64).
[[nodiscard]] bool archiveBuilt();

// The archive at `path`, made where it is missing (archive::Archive::open); nullptr with the
// reason where it cannot be used. A statement still running long after a stop signal came is
// interrupted, and fails as on any other error.
[[nodiscard]] std::unique_ptr<RecordStore> openArchive(const std::string& path, std::string& why);

}  // namespace orvella::cli
