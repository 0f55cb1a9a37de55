#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "limits/limits.h"
#include "timescale/clocks.h"

// Alarms: the one judge of an alarm's state for every program that has frames in a row
// (orvella-decode, the chart, the console). An alarm is a satellite, a key and a state; the
// state comes from limits::check, and the file's rules (persistence, deadband) decide when the
// alarm takes it. A satellite that sends nothing for its stale_after has the alarm "stale".
// Standard C++ only; no clock is read here: every time is given.
namespace orvella::alarms {

// The time a frame is judged by: its reception time, or its true UTC where there is none.
using Time = timescale::UtcTimePoint<std::chrono::nanoseconds>;

// The states in order from red low to red high, normal in the middle.
[[nodiscard]] int level(limits::State state);
[[nodiscard]] limits::State stateOfLevel(int level);  // clamped to -2..2
// "normal", "yellow_low", "yellow_high", "red_low", "red_high".
[[nodiscard]] std::string_view stateText(limits::State state);
[[nodiscard]] std::optional<limits::State> stateFromText(std::string_view text);
// The limit a state lies beyond (NaN for InLimits, or for a side without that limit).
[[nodiscard]] double limitOf(const limits::Limit& limit, limits::State state);

// The state a value leads towards from a held one: check()'s state, except that towards normal
// on the held state's side the value must be back inside a limit by the deadband. Never further
// from normal than check()'s state on that side, and a NaN value leads nowhere (the held state).
[[nodiscard]] limits::State target(limits::State held, const limits::Limit& limit, double deadband,
                                   double value);

// One key's alarm of one satellite over its values in frame order. A state changes only after
// `persistence` frames in a row lead away from it in one direction (towards an alarm or back to
// normal); it then takes the state of those frames nearest the held one, so that three frames of
// yellow and red raise yellow, not red. A value not set (NaN) neither counts nor breaks a run.
class KeyAlarm {
public:
    // The new state when this value changed it.
    [[nodiscard]] std::optional<limits::State> judge(const limits::Limit& limit, const limits::Rule& rule,
                                                     double value);
    [[nodiscard]] limits::State state() const { return m_state; }
    // In limits and no run under way: a value inside the green range changes nothing.
    [[nodiscard]] bool settled() const { return m_state == limits::State::InLimits && m_run == 0; }
    void restore(limits::State state)
    {
        m_state = state;
        m_run = 0;
    }

private:
    limits::State m_state = limits::State::InLimits;
    std::uint32_t m_run = 0;  // frames in a row leading away from m_state in m_direction
    int m_direction = 0;
    int m_candidate = 0;  // of those frames' levels, the one nearest m_state's
};

enum class EventKind : std::uint8_t {
    Raised,
    Changed,
    Returned,
    Stale,
    Fresh,
    Acknowledged,
    Shelved,
    Unshelved
};
// "raised", "changed", "returned", "stale", "fresh", "acknowledged", "shelved", "unshelved".
[[nodiscard]] std::string_view eventName(EventKind kind);
[[nodiscard]] std::optional<EventKind> eventFromName(std::string_view name);

// The key of a satellite's staleness alarm, which has no record key.
inline constexpr std::size_t kStaleKey = limits::kKeyCount;

// A change of an alarm's state, or an operator's act on it.
struct Event {
    EventKind kind = EventKind::Raised;
    std::string satellite;
    std::size_t key = kStaleKey;  // a record key (limits::kKeys), kStaleKey for stale and fresh
    limits::State from = limits::State::InLimits, to = limits::State::InLimits;
    double value = limits::kNoLimit;  // the value that made the change, NaN where none
    double limit = limits::kNoLimit;  // the limit of the alarm state entered, or left on returning
    Time at{};                        // the frame's time; for stale, the last frame's plus stale_after
    // An operator's act: who, why, and for shelved until when.
    std::string user, comment;
    std::optional<Time> until;
};

// What a frame was to its satellite's alarms.
struct Verdict {
    // Older than the newest frame already judged for its satellite: replayed or late data, whose
    // events are kept but must start no action.
    bool late = false;
};

// Every satellite's alarms over a limit set. Satellites appear as their frames arrive; the set
// outlives the judge.
class Judge {
public:
    explicit Judge(const limits::LimitSet& set) : m_set(&set) {}

    // A frame of a satellite at its time, with its values by key: the events it makes, in key
    // order, appended (fresh first where the satellite was stale). Staleness is judged up to the
    // frame's time first, so that a log's own time makes satellites stale (stale(at)). A frame
    // without a time (no reception time, no time field) judges no staleness and is never late;
    // its events take the satellite's newest time.
    Verdict frame(std::string_view satellite, std::optional<Time> at, const limits::Values& values,
                  std::vector<Event>& events);
    // Each satellite whose last frame is stale_after or more before `now` (a log's time, or a
    // clock's while no line arrives) becomes stale: its events appended, once until its next frame.
    void stale(Time now, std::vector<Event>& events);

    // The state of a satellite's key's alarm, InLimits for a satellite not seen.
    [[nodiscard]] limits::State state(std::string_view satellite, std::size_t key) const;
    [[nodiscard]] bool isStale(std::string_view satellite) const;
    // Where a run starts from kept states (an archive's): a key's alarm in `state`, or the
    // satellite stale (kStaleKey), with no event; a satellite stale at the start is fresh on its
    // first frame.
    void restore(std::string_view satellite, std::size_t key, limits::State state);

private:
    struct Entry {  // a key with a limit
        std::size_t key;
        limits::Range green;
    };
    struct Satellite {
        std::string name;
        const limits::Table* table;
        const limits::Rules* rules;
        std::chrono::nanoseconds staleAfter;
        std::vector<Entry> entries;
        std::array<KeyAlarm, limits::kKeyCount> keys{};
        std::optional<Time> newest;
        bool stale = false;
    };
    const limits::LimitSet* m_set;
    std::vector<Satellite> m_satellites;
    std::size_t m_last = 0;  // the satellite of the last frame: most logs hold long runs of one

    Satellite& find(std::string_view name);
};

}  // namespace orvella::alarms
