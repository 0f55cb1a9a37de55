// The record store of a build with the archive: --archive's SQLite database.
#include "cli/record_store.h"

#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "archive/alarm_store.h"
#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "cli/options.h"
#include "cli/stop_signals.h"
#include "decoder/iso_date_time.h"
#include "records/event_writer.h"
#include "records/value_text.h"
#include "timescale/received_time.h"

namespace orvella::cli {
namespace {

// Joins two stores over one database: frames go to the Archive, alarm states and events to an
// AlarmStore on the same connection. A frame's add() has to come before its addEvent() calls,
// because addEvent() asks the archive whether the last frame was already there.
class ArchiveStore final : public RecordStore {
public:
    explicit ArchiveStore(std::unique_ptr<archive::Archive> archive)
        : m_archive(std::move(archive)), m_alarms(m_archive->connection())
    {
    }

    bool add(const records::LineContext& where, const records::LineRecord& record, std::string& why) override
    {
        return m_archive->add(where, record, why);
    }
    bool commit(std::string& why) override { return m_archive->commit(why); }
    // A regular file read to its end (followed, or about to end), or another kind of file with
    // nothing to read at once.
    [[nodiscard]] bool mayWait(int fd) const override
    {
        struct stat status {};
        // Without a descriptor, or with one that cannot be examined, the answer is the cautious
        // one, that a read may wait.
        if (fd < 0 || fstat(fd, &status) != 0)
            return true;
        // At position 4096 of 4096 bytes this is true, at 4000 false. poll() could not tell, as it
        // reports a regular file as readable even at its end.
        if (S_ISREG(status.st_mode))
            return lseek(fd, 0, SEEK_CUR) >= status.st_size;
        pollfd ready{fd, POLLIN, 0};
        // The timeout of 0 only looks. A hang-up also makes poll() return 1, so a closed pipe does
        // not count as one that may wait: reading it returns at once.
        return poll(&ready, 1, 0) != 1;
    }
    [[nodiscard]] std::string summary() const override
    {
        return std::to_string(m_archive->added()) + " frames added, " +
               std::to_string(m_archive->alreadyThere()) + " already there";
    }

    bool useLimits(const std::string& path, const std::string& hash, std::string& why) override
    {
        return m_alarms.useLimits(path, hash, why);
    }
    bool restore(alarms::Judge& judge, std::string& why) override
    {
        std::vector<archive::AlarmRow> rows;
        if (!m_alarms.statuses(false, rows, why))
            return false;
        for (const archive::AlarmRow& row : rows)
            if (row.status.active())
                judge.restore(row.id.satellite, row.id.key, row.status.state);
        return true;
    }
    // The events of a frame already there were kept when it first came: a log read again adds none.
    bool addEvent(const alarms::Event& event, const records::EventPlace& place, std::string& why) override
    {
        // For a frame already there, record() is not called and the answer is true, as nothing has
        // failed.
        return m_archive->lastWasThere() || m_alarms.record(event, place, why);
    }

    bool shelved(const alarms::Event& event, alarms::Time now) override
    {
        alarms::Status status;
        std::string why;
        // An alarm whose status cannot be read counts as not shelved, and the reason goes no
        // further than here.
        return m_alarms.status({event.satellite, event.key}, status, why) && status.shelved(now);
    }

private:
    // Must stay declared before m_alarms, which is built from its connection: members are made in
    // this order and destroyed in reverse.
    std::unique_ptr<archive::Archive> m_archive;
    archive::AlarmStore m_alarms;
};

std::string isoTime(alarms::Time time)
{
    // Whole seconds, rounded down: 12:00:00.999 is shown as 12:00:00Z.
    std::array<char, 32> text{};
    char* end = putIsoDateTime(text.data(),
                               std::chrono::floor<std::chrono::seconds>(
                                   std::chrono::sys_time<std::chrono::nanoseconds>{time.time_since_epoch()}),
                               'T');
    *end++ = 'Z';
    return {text.data(), end};
}

// --alarm-list's records: an alarm's current status a record.
void writeStatuses(records::Format format, const std::vector<archive::AlarmRow>& rows,
                   records::OutputBuffer& out)
{
    // The header is written even when there are no rows. Its columns must keep the order of the
    // Csv case below.
    if (format == records::Format::Csv)
        out.append("satellite,key,state,stale,acknowledged,shelved_until,since\r\n");
    for (const archive::AlarmRow& row : rows) {
        // Empty for a satellite's staleness, which has no key of its own: JSON and Influx then
        // leave the key out, while CSV keeps an empty column so that the others do not shift.
        const std::string key =
            row.id.key == alarms::kStaleKey ? "" : std::string(limits::keyName(row.id.key));
        const std::string state(alarms::stateText(row.status.state));
        const std::string shelved = row.status.shelvedUntil ? isoTime(*row.status.shelvedUntil) : "";
        const char* stale = row.status.stale ? "true" : "false";
        const char* acknowledged = row.status.acknowledged ? "true" : "false";
        std::string line;
        switch (format) {
        case records::Format::Json:
            line = "{\"satellite\":";
            records::appendJsonString(line, row.id.satellite);
            if (!key.empty())
                line += ",\"key\":\"" + key + '"';
            line += ",\"state\":\"" + state + "\",\"stale\":" + stale + ",\"acknowledged\":" + acknowledged;
            if (!shelved.empty())
                line += ",\"shelved_until\":\"" + shelved + '"';
            line += ",\"since\":\"" + isoTime(row.status.since) + "\"}\n";
            break;
        case records::Format::Csv:
            line = row.id.satellite + ',' + key + ',' + state + ',' + stale + ',' + acknowledged + ',' +
                   shelved + ',' + isoTime(row.status.since) + "\r\n";
            break;
        case records::Format::Influx:
            // Line protocol: the tags follow the measurement after commas, then come a space, the
            // fields, another space and the time as a bare count. The state is a quoted string
            // field, the two flags are unquoted booleans.
            line = "orvella_alarm_state,satellite=" + row.id.satellite + (key.empty() ? "" : ",key=" + key) +
                   " state=\"" + state + "\",stale=" + stale + ",acknowledged=" + acknowledged +
                   (shelved.empty() ? "" : ",shelved_until=\"" + shelved + '"') + ' ' +
                   std::to_string(row.status.since.time_since_epoch().count()) + '\n';
            break;
        case records::Format::Text:
            line = archive::alarmIdText(row.id) + ' ' + (row.status.stale ? std::string("stale") : state) +
                   (row.status.active() ? "" : " (returned)") + " since " + isoTime(row.status.since) +
                   (row.status.acknowledged ? ", acknowledged" : ", not acknowledged") +
                   (shelved.empty() ? "" : ", shelved until " + shelved) + '\n';
            break;
        }
        out.append(line);
    }
}

std::string loginName()
{
    // getpwuid() returns null for a user without an entry, as happens in containers; the name is
    // then made from the number, as in "uid 1000".
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
        return entry->pw_name;
    return "uid " + std::to_string(getuid());
}

}  // namespace

bool archiveBuilt()
{
    return true;
}

// Runs one alarm command and returns 0 when it is done, 1 when the store did not carry out the
// act, and 2 when an argument or the archive cannot be used, with the reason in `why`. Arguments
// are checked before the archive is opened, so a mistyped one never gets that far. List and
// History return early; the code after them is for the acts that change an alarm.
int runAlarmCommand(const Options& options, records::OutputBuffer& out, std::string& why)
{
    using Command = Options::AlarmCommand;
    std::optional<archive::AlarmId> id;
    // List alone goes without an alarm. Once its branch has returned, `id` is set and can be
    // dereferenced.
    if (options.alarmCommand != Command::List) {
        id = archive::parseAlarmId(options.alarm);
        if (!id) {
            why = "not an alarm: '" + options.alarm +
                  "': give SATELLITE/KEY, as ORVE2/battery_voltage or ORVE2/stale";
            return 2;
        }
    }
    std::optional<alarms::Time> until;
    // Only shelving has an end. For the other acts `until` stays empty, whatever the option holds.
    if (options.alarmCommand == Command::Shelve) {
        const auto time = timescale::parseReceivedTime(options.until);
        if (!time) {
            why = options.until.empty()
                      ? "--shelve needs --until TIME"
                      : "--until '" + options.until + "' is not a time (ISO 8601 or Unix seconds)";
            return 2;
        }
        until = time->instant();
    }
    auto opened = archive::openAlarmArchive(options.archive, why);
    if (!opened) {
        why = options.archive + ": " + why;
        return 2;
    }
    archive::AlarmStore& store = opened->store;
    const auto writer = records::makeEventWriter(options.format);
    if (options.alarmCommand == Command::List) {
        std::vector<archive::AlarmRow> rows;
        // The comma expression in the return first puts the archive's path in front of the reason
        // and then yields 2.
        if (!store.statuses(true, rows, why))
            return why = options.archive + ": " + why, 2;
        writeStatuses(options.format, rows, out);
        return 0;
    }
    // Comes after List has returned: its records are states, not events, and writeStatuses()
    // writes their header itself.
    writer->begin(out);
    if (options.alarmCommand == Command::History) {
        std::vector<archive::StoredEvent> events;
        if (!store.history(*id, events, why))
            return why = options.archive + ": " + why, 2;
        for (const archive::StoredEvent& stored : events)
            writer->write(out, stored.event, stored.place);
        return 0;
    }
    // Unshelve is what remains once List and History have returned and the other two are ruled
    // out. A new command has to be handled before this, or it would unshelve.
    const alarms::EventKind act = options.alarmCommand == Command::Acknowledge
                                      ? alarms::EventKind::Acknowledged
                                  : options.alarmCommand == Command::Shelve ? alarms::EventKind::Shelved
                                                                            : alarms::EventKind::Unshelved;
    const auto now = alarms::Time{std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch())};
    const std::string user = options.user.empty() ? loginName() : options.user;
    if (!store.act(*id, act, user, options.comment, until, now, why)) {
        why = archive::alarmIdText(*id) + ": " + why;
        return 1;
    }
    std::vector<archive::StoredEvent> events;
    // The act is done by now, so a history that cannot be read does not turn it into a failure: no
    // event is written and the result is still 0.
    if (store.history(*id, events, why) && !events.empty())
        writer->write(out, events.back().event, events.back().place);
    return 0;
}

std::unique_ptr<RecordStore> openArchive(const std::string& path, std::string& why, bool bulk)
{
    // The callback lets the archive ask whether a stop signal has come without depending on
    // stop_signals itself.
    auto archive = archive::Archive::open(path, why, [] { return stop_signals::received() != 0; });
    if (!archive)
        return nullptr;
    // Has to be set before the move below, after which callers reach the archive only through
    // RecordStore, which this function returns.
    if (bulk)
        archive->useBulkCache();
    return std::make_unique<ArchiveStore>(std::move(archive));
}

bool isArchiveInput(const std::string& file)
{
    return archive::looksLikeArchive(file);
}

std::string readArchiveInput(const std::string& file, const timescale::FrameRange& selection,
                             const std::string& station, const ArchivedLineTaker& onLine)
{
    // Adapts the archive's line to the caller's taker: file, line and station become its place,
    // the text is passed beside them, and the taker's answer goes back to the reader unchanged.
    return archive::readArchiveLines(file, selection, station, [&](const archive::ArchivedLine& line) {
        return onLine({line.file, line.line, line.station}, line.text);
    });
}

}  // namespace orvella::cli
