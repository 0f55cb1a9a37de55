// The archive's alarms: events kept, each alarm's status latched until acknowledged, shelving,
// and the history that answers who acknowledged what, when, after the archive is opened again.
#include "archive/alarm_store.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace orvella;
using namespace std::chrono_literals;
using alarms::EventKind;
using archive::AlarmId;
using limits::State;

// The numeric keys in record order: gps_week, gps_seconds, x, y, z, latitude, longitude,
// altitude, dr_x, dr_y, dr_z, then battery_voltage.
constexpr std::size_t kBatteryVoltage = 11;
// Midnight UTC at the start of 5 January 2026, the instant from which the events and acts below
// are offset.
const alarms::Time kStart{std::chrono::sys_days{std::chrono::year{2026} / 1 / 5}.time_since_epoch()};

// Gives each test an archive file in a temporary directory of its own. The process id in the
// directory's name keeps test programs that run at the same time apart.
class AlarmStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("orvella-alarm-store-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    // Runs even when an ASSERT has ended the test early. By then the test's local archive handle
    // has been destroyed, so the file is no longer held open.
    void TearDown() override { fs::remove_all(m_dir); }

    // Uses the same path on each call, so a second call finds what the first one stored. A failure
    // is reported here, but the caller must still check the pointer before using it.
    std::unique_ptr<archive::AlarmArchive> open()
    {
        std::string why;
        auto opened = archive::openAlarmArchive((m_dir / "a.db").string(), why);
        EXPECT_TRUE(opened) << why;
        return opened;
    }

    fs::path m_dir;
};

// Builds an event as judging a frame would give it, for the one alarm that the test below follows:
// ORVE2's battery voltage.
alarms::Event judged(EventKind kind, State from, State to, double value, double limit, alarms::Time at)
{
    alarms::Event e;
    e.kind = kind;
    e.satellite = "ORVE2";
    e.key = kBatteryVoltage;
    e.from = from;
    e.to = to;
    e.value = value;
    e.limit = limit;
    e.at = at;
    return e;
}

// The inner block raises, returns and acknowledges the alarm, and its end closes the archive. What
// follows can therefore come only from the file.
TEST_F(AlarmStore, LatchedUntilAcknowledgedAcrossARestart)
{
    const AlarmId battery{"ORVE2", kBatteryVoltage};
    std::string why;
    {
        auto a = open();
        ASSERT_TRUE(a);
        // Comes before the events are recorded: the history gives this path and hash with the
        // judged events that follow.
        ASSERT_TRUE(a->store.useLimits("station/limits.toml", "0123456789abcdef", why)) << why;
        records::EventPlace place{"station.log", 12, std::nullopt, std::nullopt, "kiruna"};
        ASSERT_TRUE(a->store.record(
            judged(EventKind::Raised, State::InLimits, State::RedLow, 10.04, 10.5, kStart), place, why))
            << why;
        place.line = 40;
        ASSERT_TRUE(a->store.record(
            judged(EventKind::Returned, State::RedLow, State::InLimits, 12.3, 10.5, kStart + 5min), place,
            why))
            << why;
        // Returned, not yet seen: still listed.
        std::vector<archive::AlarmRow> listed;
        // With true, only alarms that are still listed come back. After the acknowledgement the
        // same call yields none, although status() still finds the alarm.
        ASSERT_TRUE(a->store.statuses(true, listed, why)) << why;
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_FALSE(listed[0].status.active());
        EXPECT_FALSE(listed[0].status.acknowledged);
        ASSERT_TRUE(a->store.act(battery, EventKind::Acknowledged, "alice", "battery heater cycled",
                                 std::nullopt, kStart + 10min, why))
            << why;
        // A second acknowledgement is refused with the reason in `why`, and it leaves no trace in
        // the history.
        EXPECT_FALSE(
            a->store.act(battery, EventKind::Acknowledged, "bob", "", std::nullopt, kStart + 11min, why));
        EXPECT_EQ(why, "nothing to acknowledge: the alarm is normal");
    }
    auto a = open();  // opened again, as after a restart
    ASSERT_TRUE(a);
    std::vector<archive::AlarmRow> listed;
    ASSERT_TRUE(a->store.statuses(true, listed, why)) << why;
    EXPECT_TRUE(listed.empty());
    alarms::Status status;
    ASSERT_TRUE(a->store.status(battery, status, why)) << why;
    EXPECT_TRUE(status.acknowledged);
    EXPECT_EQ(status.state, State::InLimits);

    std::vector<archive::StoredEvent> history;
    ASSERT_TRUE(a->store.history(battery, history, why)) << why;
    // Raised, returned and one acknowledgement, oldest first. Bob's refused act is not among them.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].event.kind, EventKind::Raised);  // when it first went red, and by which limits
    EXPECT_EQ(history[0].event.at, kStart);
    EXPECT_EQ(history[0].event.to, State::RedLow);
    // 10.04 has no exact binary form, so this equality shows that the value comes back as the very
    // same double, not as rounded text.
    EXPECT_EQ(history[0].event.value, 10.04);
    EXPECT_EQ(history[0].place.file, "station.log");
    EXPECT_EQ(history[0].place.line, 12u);
    EXPECT_EQ(history[0].place.station, "kiruna");
    EXPECT_EQ(history[0].limitsPath, "station/limits.toml");
    EXPECT_EQ(history[0].limitsHash, "0123456789abcdef");
    EXPECT_EQ(history[2].event.kind, EventKind::Acknowledged);  // and who saw it, when
    EXPECT_EQ(history[2].event.user, "alice");
    EXPECT_EQ(history[2].event.comment, "battery heater cycled");
    EXPECT_EQ(history[2].event.at, kStart + 10min);
    EXPECT_EQ(history[2].limitsPath, "");  // an act is judged by no limits
}

// Follows one staleness alarm through a shelf that is refused, one that is set, and its removal by
// hand before it runs out.
TEST_F(AlarmStore, ShelvingAndStaleness)
{
    auto a = open();
    ASSERT_TRUE(a);
    std::string why;
    const AlarmId stale{"ORVE4", alarms::kStaleKey};
    // The key is left at its default, which is the staleness key: the event is found again below
    // under the id made with kStaleKey.
    alarms::Event event;
    event.kind = EventKind::Stale;
    event.satellite = "ORVE4";
    event.at = kStart;
    // The place is left empty, since staleness comes from the absence of frames and not from a
    // line of a log.
    ASSERT_TRUE(a->store.record(event, {}, why)) << why;
    // The two times are the end of the shelf and then the present, so this one would have ended a
    // second before it began.
    EXPECT_FALSE(a->store.act(stale, EventKind::Shelved, "ops", "", kStart - 1s, kStart, why));
    EXPECT_EQ(why, "a shelf must last until a time after now");
    ASSERT_TRUE(a->store.act(stale, EventKind::Shelved, "ops", "antenna service", kStart + 1h, kStart, why))
        << why;
    alarms::Status status;
    ASSERT_TRUE(a->store.status(stale, status, why)) << why;
    EXPECT_TRUE(status.stale);
    // The end is exclusive: a shelf until one hour after the start holds at 30 minutes and no
    // longer at the hour itself.
    EXPECT_TRUE(status.shelved(kStart + 30min));
    EXPECT_FALSE(status.shelved(kStart + 1h));
    ASSERT_TRUE(a->store.act(stale, EventKind::Unshelved, "ops", "", std::nullopt, kStart + 1min, why))
        << why;
    // At two minutes the original hour would still be running, so it is the unshelving that ended
    // the shelf, not the passing of time.
    EXPECT_FALSE(a->store.act(stale, EventKind::Unshelved, "ops", "", std::nullopt, kStart + 2min, why));
    EXPECT_EQ(why, "the alarm is not shelved");
    ASSERT_TRUE(a->store.status(stale, status, why)) << why;
    EXPECT_FALSE(status.shelvedUntil);
    EXPECT_FALSE(status.acknowledged);  // shelving is not seeing
}

// An id is written as satellite, slash, key, where the key is a numeric key's name or "stale".
// Without a slash, with either part empty or with an unknown key name, it is refused.
TEST(AlarmIds, ReadAndWritten)
{
    const struct {
        const char* text;
        bool valid;
        const char* satellite;
        std::size_t key;
    } rows[] = {
        {"ORVE2/battery_voltage", true, "ORVE2", kBatteryVoltage},
        {"ORVE2/stale", true, "ORVE2", alarms::kStaleKey},
        {"ORVE2", false, "", 0},
        {"/battery_voltage", false, "", 0},
        {"ORVE2/batery_voltage", false, "", 0},
        {"ORVE2/", false, "", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto id = archive::parseAlarmId(row.text);
        // Ends the test on a mismatch, so that the lines below read an id only where one is
        // expected.
        ASSERT_EQ(id.has_value(), row.valid);
        if (!id)
            continue;
        EXPECT_EQ(id->satellite, row.satellite);
        EXPECT_EQ(id->key, row.key);
        // Writing the id again must give the text it was read from, so both forms name the same
        // alarm.
        EXPECT_EQ(archive::alarmIdText(*id), row.text);
    }
}

}  // namespace
