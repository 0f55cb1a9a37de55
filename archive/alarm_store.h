#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alarms/alarm_status.h"
#include "records/event_writer.h"

struct sqlite3;

namespace orvella::archive {
class Archive;
}

// The alarms an archive keeps (archive/alarm_tables.h): every event, and each alarm's current
// status, acknowledged and shelved with a user's name and a comment. orvella-decode records its
// events and the operators' acts here, and the console calls the same functions.
namespace orvella::archive {

// An alarm: a satellite and a record key, or alarms::kStaleKey for its staleness.
struct AlarmId {
    std::string satellite;
    std::size_t key = alarms::kStaleKey;
};
// "ORVE2/battery_voltage", or "ORVE2/stale"; nullopt for any other text.
[[nodiscard]] std::optional<AlarmId> parseAlarmId(std::string_view text);
[[nodiscard]] std::string alarmIdText(const AlarmId& id);

struct AlarmRow {
    AlarmId id;
    alarms::Status status;
};
struct StoredEvent {
    alarms::Event event;
    records::EventPlace place;
    std::string limitsPath, limitsHash;  // the limits file that judged it; empty for an act
};

class AlarmStore {
public:
    // Over an open archive of the current version, whose connection it borrows: its rows go into
    // the archive's open transaction where there is one.
    explicit AlarmStore(sqlite3* db) : m_db(db) {}

    // The limits file whose rules judge the events recorded from now on, by its path as given and
    // a hash of its text (LimitSet::contentHash()).
    [[nodiscard]] bool useLimits(std::string_view path, std::string_view hash, std::string& why);
    // An event that a judge made: kept, and its alarm's status changed by alarms::apply.
    [[nodiscard]] bool record(const alarms::Event& event, const records::EventPlace& place, std::string& why);
    // Each alarm's status, by satellite and key; `listedOnly`: only those an operator must see
    // (active, or returned and not yet acknowledged).
    [[nodiscard]] bool statuses(bool listedOnly, std::vector<AlarmRow>& rows, std::string& why);
    // One alarm's status; a normal, acknowledged one where the archive has none.
    [[nodiscard]] bool status(const AlarmId& id, alarms::Status& status, std::string& why);
    // The events of one alarm, oldest first: when it went red, who acknowledged it, when.
    [[nodiscard]] bool history(const AlarmId& id, std::vector<StoredEvent>& events, std::string& why);
    // An operator's act (acknowledged, shelved until `until`, unshelved) at `now`, by `user`
    // with `comment`, in a transaction of its own: refused with alarms::refusal's reason.
    [[nodiscard]] bool act(const AlarmId& id, alarms::EventKind act, const std::string& user,
                           const std::string& comment, std::optional<alarms::Time> until, alarms::Time now,
                           std::string& why);

private:
    [[nodiscard]] bool fail(std::string& why);
    sqlite3* m_db;
    std::optional<std::int64_t> m_limits;  // alarm_limits' id
};

// An archive opened for the operators' commands (made or upgraded as for writing frames), with
// its alarm store; nullptr with the reason as Archive::open gives it.
struct AlarmArchive {
    std::unique_ptr<Archive> archive;
    AlarmStore store;
    ~AlarmArchive();
};
[[nodiscard]] std::unique_ptr<AlarmArchive> openAlarmArchive(const std::string& path, std::string& why);

}  // namespace orvella::archive
