#pragma once

#include <memory>
#include <string>

#include "alarms/alarm_state.h"
#include "records/event_writer.h"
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

    // The alarms: the limits file that judges from now on (its path as given and its hash), the
    // alarms' kept states put into a judge at the start, and each event judged. False with the
    // reason as for add().
    [[nodiscard]] virtual bool useLimits(const std::string&, const std::string&, std::string&)
    {
        return true;
    }
    [[nodiscard]] virtual bool restore(alarms::Judge&, std::string&) { return true; }
    [[nodiscard]] virtual bool addEvent(const alarms::Event&, const records::EventPlace&, std::string&)
    {
        return true;
    }
    // Whether an operator shelved the event's alarm until after `now`: its events start no action.
    [[nodiscard]] virtual bool shelved(const alarms::Event&, alarms::Time) { return false; }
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

struct Options;
// An operator's command on the archive's alarms (--acknowledge, --shelve, --unshelve,
// --alarm-list, --alarm-history), its records appended to `out`: 0, or 2 with the reason in `why`.
[[nodiscard]] int runAlarmCommand(const Options& options, records::OutputBuffer& out, std::string& why);

}  // namespace orvella::cli
