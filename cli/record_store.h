#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "alarms/alarm_state.h"
#include "records/event_writer.h"
#include "records/report_writer.h"
#include "timescale/time_option.h"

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

// The archive at `path`, made where it is missing (archive::Archive::open), with a large page
// cache for a `bulk` import (not --follow); nullptr with the reason where it cannot be used. A statement
// still running long after a stop signal came is interrupted, and fails as on any other error.
[[nodiscard]] std::unique_ptr<RecordStore> openArchive(const std::string& path, std::string& why,
                                                       bool bulk = false);

// Whether `file` is an archive to read as an input, as orvella-chart decides too (it starts as
// an SQLite database); never in a build without the archive, which reads it as a log.
[[nodiscard]] bool isArchiveInput(const std::string& file);

// Gives the frames of the archive at `file` that `selection` takes (and only those of
// `station` where it is not empty), in time order, each as its line with the file, line and
// station it was stored with; `onLine` returns false to stop. Empty, or why the archive cannot
// be read.
using ArchivedLineTaker = std::function<bool(const records::LineContext& where, std::string_view line)>;
[[nodiscard]] std::string readArchiveInput(const std::string& file, const timescale::FrameRange& selection,
                                           const std::string& station, const ArchivedLineTaker& onLine);

struct Options;
// An operator's command on the archive's alarms (--acknowledge, --shelve, --unshelve,
// --alarm-list, --alarm-history), its records appended to `out`: 0, or 2 with the reason in `why`.
[[nodiscard]] int runAlarmCommand(const Options& options, records::OutputBuffer& out, std::string& why);

}  // namespace orvella::cli
