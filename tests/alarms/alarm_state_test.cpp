/*
 * Exercises the alarm logic on hand-made values and fixed times, so no test waits for a real
 * clock. It works upwards in layers: single values go to a KeyAlarm, whose state is compared after
 * each one; whole frames go to a Judge, which holds the states of several satellites and appends
 * its events to the caller's vector; events are then folded into a Status, which also decides what
 * an operator may do. Because Judge appends, a test has to empty the vector before it checks the
 * next batch. Most tables are sequences, in which a row depends on what went before it.
 */
#include "alarms/alarm_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alarms/alarm_status.h"

namespace {

using namespace orvella;
using namespace std::chrono_literals;
using alarms::EventKind;
using alarms::Time;
using limits::State;

// One value marks both a limit that is not set and a reading that is null, so it appears in Limit
// initialisers as well as among the frames' values.
constexpr double kNull = limits::kNoLimit;
// The limits and the values tried against them are multiples of an eighth, which a double holds
// exactly. Tests at an edge, such as 14 or 14 - 0.5 = 13.5, are therefore not disturbed by
// rounding.
const limits::Limit kBattery{10.5, 11, 14, 14.5};  // red_low, yellow_low, yellow_high, red_high

// Each row: a key's values in frame order, and the alarm's state after each.
TEST(KeyAlarm, FrameSequences)
{
    // Limits are strict: 14 is still normal and 14.5 is still yellow_high, so red_high needs more
    // than 14.5.
    const struct {
        const char* name;
        // How many frames in a row must lie beyond the present state before it changes. With 3,
        // the values 14.25, 14.75, 14.75 raise only yellow_high, the nearest state that all three
        // reach. The change starts a new run, so red_high needs three more red frames and comes at
        // the sixth value.
        std::uint32_t persistence;
        // How far a value must come back past a limit before the state is left; it works towards
        // normal only. With 0.5, yellow_high is held at 13.75 and left at 13.5, and on the low
        // side yellow_low is held at 11.25 and left at 11.5. With 0.25, red_high falls to
        // yellow_high at 14.25.
        double deadband;
        // With both rules at work (persistence 2, deadband 0.5), 13.25 starts a run towards
        // normal, the 13.75 after it is still held by the band and ends that run, and only the two
        // values of 13.5 complete a new one.
        std::vector<double> values;
        // One state for each value, as text. A change may cross normal without stopping there:
        // with persistence 2, the values 10, 10 take red_high straight to red_low.
        std::vector<std::string_view> states;
    } rows[] = {
        {"persistence 1 takes each frame's state",
         1,
         0,
         {12, 14.25, 14.75, 10, 12},
         {"normal", "yellow_high", "red_high", "red_low", "normal"}},
        {"equal to a limit is in limits", 1, 0, {14, 11, 14.5}, {"normal", "normal", "yellow_high"}},
        {"two frames out of three raise nothing",
         3,
         0,
         {14.25, 14.25, 12, 14.25, 14.25},
         {"normal", "normal", "normal", "normal", "normal"}},
        {"three frames out of three raise", 3, 0, {14.25, 14.25, 14.25}, {"normal", "normal", "yellow_high"}},
        {"yellow and red frames raise the nearer state",
         3,
         0,
         {14.25, 14.75, 14.75, 14.75, 14.75, 14.75},
         {"normal", "normal", "yellow_high", "yellow_high", "yellow_high", "red_high"}},
        {"returning takes the frames too",
         2,
         0,
         {14.25, 14.25, 12, 14.25, 12, 12},
         {"normal", "yellow_high", "yellow_high", "yellow_high", "yellow_high", "normal"}},
        {"a null neither counts nor breaks a run",
         3,
         0,
         {14.25, kNull, 14.25, kNull, 14.25},
         {"normal", "normal", "normal", "normal", "yellow_high"}},
        {"a run towards the other side",
         2,
         0,
         {14.75, 14.75, 10, 10},
         {"normal", "red_high", "red_high", "red_low"}},
        {"a run that turns round starts again",
         3,
         0,
         {14.25, 14.25, 10.75, 10.75, 10.75},
         {"normal", "normal", "normal", "normal", "yellow_low"}},
        {"a deadband holds a state inside it",
         1,
         0.5,
         {14.25, 13.75, 13.5, 14.25, 13.25},
         {"yellow_high", "yellow_high", "normal", "yellow_high", "normal"}},
        {"a deadband holds red above red high less the band",
         1,
         0.25,
         {14.75, 14.375, 14.25, 13.875, 13.75},
         {"red_high", "red_high", "yellow_high", "yellow_high", "normal"}},
        {"a deadband on the low side",
         1,
         0.5,
         {10.75, 11.25, 11.5, 10.25, 10.625, 10.75, 11},
         {"yellow_low", "yellow_low", "normal", "red_low", "red_low", "red_low", "yellow_low"}},
        {"a deadband never delays an alarm", 1, 0.5, {14.25, 14.75}, {"yellow_high", "red_high"}},
        {"a deadband and persistence",
         2,
         0.5,
         {14.25, 14.25, 13.75, 13.75, 13.25, 13.75, 13.5, 13.5},
         {"normal", "yellow_high", "yellow_high", "yellow_high", "yellow_high", "yellow_high", "yellow_high",
          "normal"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Stops the test if a row is uneven, since the loop indexes the states by the number of
        // values and would read past the end of a shorter list.
        ASSERT_EQ(row.values.size(), row.states.size());
        // A new alarm for each row, so that neither a state nor a half-finished run carries over
        // from the row before.
        alarms::KeyAlarm alarm;
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i + 1));
            // Has to be read before judge(), which changes the state in place.
            const State before = alarm.state();
            const auto changed = alarm.judge(kBattery, {row.persistence, row.deadband}, row.values[i]);
            EXPECT_EQ(alarms::stateText(alarm.state()), row.states[i]);
            // judge() returns something exactly when the state moves. A frame that only lengthens
            // a run, or that the deadband holds, returns nothing.
            EXPECT_EQ(changed.has_value(), alarm.state() != before);
        }
    }
}

// A limit on one side only: a deadband counts from that limit, and there is no band to be wider than.
TEST(KeyAlarm, OneSidedLimit)
{
    // With red_high alone set, the alarm goes from red straight to normal. The state is left at 45
    // - 5.5 = 39.5, so 44 and 40 are under the limit but still red.
    const limits::Limit high{kNull, kNull, kNull, 45};
    alarms::KeyAlarm alarm;
    for (const auto& [value, state] : std::vector<std::pair<double, std::string_view>>{
             {46, "red_high"}, {44, "red_high"}, {40, "red_high"}, {39.5, "normal"}}) {
        (void)alarm.judge(high, {1, 5.5}, value);
        EXPECT_EQ(alarms::stateText(alarm.state()), state) << value;
    }
}

// Turns TOML text into limits for a test. A text that does not parse fails the test but still
// yields an empty set, because a function that returns a value cannot use the ASSERT macros.
limits::LimitSet limitSet(std::string_view toml)
{
    limits::Loaded loaded = limits::parse(toml, "test.toml");
    // The message is evaluated only when the check fails, so the error is not dereferenced after a
    // successful parse.
    EXPECT_TRUE(loaded.limits) << loaded.error->message();
    return loaded.limits ? *loaded.limits : limits::LimitSet{};
}

// The numeric keys in record order: gps_week, gps_seconds, x, y, z, latitude, longitude,
// altitude, dr_x, dr_y, dr_z, then battery_voltage.
constexpr std::size_t kBatteryVoltage = 11;
// Midnight UTC at the start of 28 December 2026. The tests give times as offsets from it, and
// described() prints them the same way.
const Time kStart = Time{std::chrono::sys_days{std::chrono::year{2026} / 12 / 28}.time_since_epoch()};

// Makes a frame in which only the battery voltage can be judged. Given kNull, it is a frame with
// nothing to judge, which still counts as a sign of life from its satellite.
limits::Values values(double batteryVoltage)
{
    limits::Values v;
    // Every key needs the null first: a zero left in one of them would be a reading like any
    // other.
    v.fill(kNull);
    v[kBatteryVoltage] = batteryVoltage;
    return v;
}

// Writes events as one line of text, so that a single comparison checks their number, order and
// contents. Times are cut to whole seconds, so a difference of less than a second does not show.
std::string described(const std::vector<alarms::Event>& events)
{
    std::string text;
    for (const auto& e : events) {
        text += std::string(alarms::eventName(e.kind)) + ' ' + e.satellite;
        // A staleness event has no limit, value or pair of states to show, so only its kind,
        // satellite and time are written.
        if (e.key != alarms::kStaleKey)
            text += ' ' + std::string(limits::keyName(e.key)) + ' ' + std::string(alarms::stateText(e.from)) +
                    '>' + std::string(alarms::stateText(e.to)) + ' ' + limits::limitText(e.value) + '/' +
                    limits::limitText(e.limit);
        text += " +" +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(e.at - kStart).count()) +
                "s;";
    }
    return text;
}

// The events of frames of several satellites, each satellite with its own rules.
TEST(Judge, EventsOfFramesBySatellite)
{
    // ORVE2's own entry gives no persistence and does not take over the general 2: its alarm is
    // raised by its first frame, while ORVE1 needs two.
    const limits::LimitSet set = limitSet(R"([limits]
battery_voltage = { red_low = 10.5, yellow_low = 11, persistence = 2 }
[satellite.ORVE2.limits]
battery_voltage = { red_low = 10.5, yellow_low = 11 }
)");
    alarms::Judge judge(set);
    std::vector<alarms::Event> events;
    judge.frame("ORVE1", kStart, values(10.75), events);
    judge.frame("ORVE2", kStart + 1s, values(10.75), events);
    // ORVE1 sent the same 10.75 but has only one frame of its two, so it has no event yet.
    EXPECT_EQ(described(events), "raised ORVE2 battery_voltage normal>yellow_low 10.75/11 +1s;");
    events.clear();
    judge.frame("ORVE1", kStart + 2s, values(10), events);
    judge.frame("ORVE2", kStart + 3s, values(10), events);
    judge.frame("ORVE2", kStart + 4s, values(12), events);
    // ORVE1's run is one yellow frame (10.75) and one red (10), so it raises yellow_low, with the
    // latest value and the limit of the state raised, 11. On a return the limit is that of the
    // state being left: 10.5 for red_low, not 11.
    EXPECT_EQ(described(events), "raised ORVE1 battery_voltage normal>yellow_low 10/11 +2s;"
                                 "changed ORVE2 battery_voltage yellow_low>red_low 10/10.5 +3s;"
                                 "returned ORVE2 battery_voltage red_low>normal 12/10.5 +4s;");
    EXPECT_EQ(judge.state("ORVE1", kBatteryVoltage), State::YellowLow);
    EXPECT_EQ(judge.state("ORVE2", kBatteryVoltage), State::InLimits);
}

// A frame is late when it is older than one already judged for the same satellite: 9 s after 10 s.
// Its event bears the frame's own time, +9s.
TEST(Judge, LateFramesAreMarked)
{
    const limits::LimitSet set = limitSet("[limits]\nbattery_voltage = { red_low = 10.5 }\n");
    alarms::Judge judge(set);
    std::vector<alarms::Event> events;
    EXPECT_FALSE(judge.frame("ORVE1", kStart + 10s, values(12), events).late);
    EXPECT_FALSE(judge.frame("ORVE1", kStart + 10s, values(12), events).late);  // the same time is not older
    EXPECT_FALSE(judge.frame("ORVE2", kStart + 5s, values(12), events).late);   // each satellite its own
    EXPECT_TRUE(judge.frame("ORVE1", kStart + 9s, values(10), events).late);
    EXPECT_EQ(described(events),
              "raised ORVE1 battery_voltage normal>red_low 10/10.5 +9s;");  // judged all the same
}

// Staleness by an injected clock: stale once stale_after has passed without a frame, once, and
// fresh again on the satellite's next frame; a log's own time (another satellite's frame) judges it too.
TEST(Judge, Staleness)
{
    // No limits are set here, so staleness is the only source of events. ORVE1 falls under the
    // general 15 minutes and ORVE3 under its own hour.
    const limits::LimitSet set = limitSet(R"(stale_after = "15m"
[satellite.ORVE3]
stale_after = "1h"
)");
    alarms::Judge judge(set);
    std::vector<alarms::Event> events;
    judge.frame("ORVE1", kStart, values(kNull), events);
    judge.frame("ORVE3", kStart, values(kNull), events);
    const struct {
        const char* name;
        std::chrono::nanoseconds clock;  // after kStart; the clock is read, no frame arrives
        const char* frameOf;             // or a frame arrives at that time
        // A stale event is dated at the last frame plus stale_after, not at the moment it was
        // noticed. In the last step ORVE1's previous frame came at 60 minutes, so it went stale at
        // 75 (4500 s), although this is found out only when the frame at 100 minutes (6000 s)
        // arrives.
        std::string_view events;
    } steps[] = {
        {"a nanosecond short of 15 minutes", 15min - 1ns, nullptr, ""},
        {"15 minutes", 15min, nullptr, "stale ORVE1 +900s;"},
        {"only once", 20min, nullptr, ""},
        {"its next frame", 21min, "ORVE1", "fresh ORVE1 +1260s;"},
        {"ORVE1 sends", 35min, "ORVE1", ""},
        {"ORVE1 sends again", 49min, "ORVE1", ""},
        {"ORVE3 by its own hour, at another satellite's frame", 60min, "ORVE1", "stale ORVE3 +3600s;"},
        {"a gap of a frame's own satellite: stale at its time, then fresh", 100min, "ORVE1",
         "stale ORVE1 +4500s;fresh ORVE1 +6000s;"},
    };
    // The steps share one judge and must stay in order. ORVE1's frames at 21, 35, 49 and 60
    // minutes are less than 15 minutes apart, which keeps it fresh while ORVE3's hour runs out.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        events.clear();
        if (step.frameOf)
            judge.frame(step.frameOf, kStart + step.clock, values(kNull), events);
        else
            judge.stale(kStart + step.clock, events);
        EXPECT_EQ(described(events), step.events);
    }
    // ORVE3 has sent nothing since the start, so it remains stale without a second event.
    EXPECT_TRUE(judge.isStale("ORVE3"));
    EXPECT_FALSE(judge.isStale("ORVE1"));
    // Without a stale_after, a satellite is never stale.
    const limits::LimitSet none = limitSet("");
    alarms::Judge quiet(none);
    events.clear();
    quiet.frame("ORVE1", kStart, values(kNull), events);
    quiet.stale(kStart + std::chrono::hours(24 * 365), events);
    EXPECT_TRUE(events.empty());
}

// Fills in only what apply() needs here: `to` matters for raised and changed, `until` for shelved,
// and the other kinds take the defaults.
alarms::Event event(EventKind kind, State to = State::InLimits, std::optional<Time> until = std::nullopt)
{
    alarms::Event e;
    e.kind = kind;
    e.to = to;
    e.until = until;
    return e;
}

// Latching, acknowledgement and shelving: each row an event and the status after it.
TEST(Status, LatchingAcknowledgementAndShelving)
{
    const struct {
        const char* name;
        alarms::Event event;
        // In each row an alarm is listed when it is active or not acknowledged. A shelf is
        // separate from both: it neither hides the alarm from the list nor ends when the alarm is
        // acknowledged or returns. Staleness makes an alarm active although its state is within
        // limits.
        bool active, acknowledged, listed, shelvedAt10s;
    } steps[] = {
        {"raised", event(EventKind::Raised, State::YellowHigh), true, false, true, false},
        {"returned before anyone saw it: latched", event(EventKind::Returned), false, false, true, false},
        {"acknowledged: no longer listed", event(EventKind::Acknowledged), false, true, false, false},
        {"raised again", event(EventKind::Raised, State::RedHigh), true, false, true, false},
        {"acknowledged while active", event(EventKind::Acknowledged), true, true, true, false},
        {"changed: to be seen again", event(EventKind::Changed, State::YellowHigh), true, false, true, false},
        {"shelved for a minute", event(EventKind::Shelved, State::InLimits, kStart + 1min), true, false, true,
         true},
        {"acknowledged", event(EventKind::Acknowledged), true, true, true, true},
        {"returned after it was seen: gone", event(EventKind::Returned), false, true, false, true},
        {"unshelved", event(EventKind::Unshelved), false, true, false, false},
        {"stale", event(EventKind::Stale), true, false, true, false},
        {"fresh before it was seen: latched", event(EventKind::Fresh), false, false, true, false},
    };
    // One status runs through all the steps, so a row's expectations hold only after the rows
    // above it.
    alarms::Status status;
    EXPECT_FALSE(status.listed());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        alarms::apply(status, step.event);
        EXPECT_EQ(status.active(), step.active);
        EXPECT_EQ(status.acknowledged, step.acknowledged);
        EXPECT_EQ(status.listed(), step.listed);
        EXPECT_EQ(status.shelved(kStart + 10s), step.shelvedAt10s);
    }
    EXPECT_FALSE(status.shelved(kStart + 1min));  // until is the first moment it is not
}

// refusal() gives the reason an act may not be done, or nothing where it may. Shelving does not
// need a raised alarm, so a normal one can be shelved ahead of time.
TEST(Status, RefusedActs)
{
    alarms::Status normal;
    alarms::Status raised;
    alarms::apply(raised, event(EventKind::Raised, State::RedLow));
    const struct {
        const char* name;
        const alarms::Status& status;
        EventKind act;
        std::optional<Time> until;
        std::string_view refusal;  // "" where it may be done
    } rows[] = {
        {"acknowledging a raised alarm", raised, EventKind::Acknowledged, std::nullopt, ""},
        {"acknowledging a normal one", normal, EventKind::Acknowledged, std::nullopt,
         "nothing to acknowledge: the alarm is normal"},
        {"shelving until later", normal, EventKind::Shelved, kStart + 1s, ""},
        {"shelving until now", raised, EventKind::Shelved, kStart,
         "a shelf must last until a time after now"},
        {"shelving without a time", raised, EventKind::Shelved, std::nullopt, "a shelf must last"},
        {"unshelving one not shelved", raised, EventKind::Unshelved, std::nullopt,
         "the alarm is not shelved"},
        {"raising by hand", raised, EventKind::Raised, std::nullopt, "not an operator's act"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto refusal = alarms::refusal(row.status, row.act, kStart, row.until);
        // Only the start of the reason is compared, so a row may give a shortened text such as "a
        // shelf must last".
        EXPECT_EQ(refusal.value_or("").substr(0, row.refusal.size()), row.refusal);
        // Needed beside the comparison above, because an empty expected text matches the start of
        // any reason.
        EXPECT_EQ(refusal.has_value(), !row.refusal.empty());
    }
}

// Checks both directions between values and their texts; a text shared by two states would not
// read back to both.
TEST(Names, StatesAndEventsReadBack)
{
    for (int l = -2; l <= 2; ++l)
        EXPECT_EQ(alarms::stateFromText(alarms::stateText(alarms::stateOfLevel(l))), alarms::stateOfLevel(l));
    // The word is pinned separately, since the round trip would pass with any other unique text.
    EXPECT_EQ(alarms::stateText(State::InLimits), "normal");
    EXPECT_FALSE(alarms::stateFromText(""));
    // Starts from the literal words, so renaming an event fails here even if both functions change
    // together.
    for (std::string_view name :
         {"raised", "changed", "returned", "stale", "fresh", "acknowledged", "shelved", "unshelved"})
        EXPECT_EQ(alarms::eventName(*alarms::eventFromName(name)), name);
    EXPECT_FALSE(alarms::eventFromName("cleared"));
}

}  // namespace
