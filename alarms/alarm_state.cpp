/*
 * Frames go in with their values, and alarm events come out, appended to the caller's list.
 * Judge::frame first lets stale() mark satellites that have fallen silent, then finds or creates
 * the frame's satellite, reports it fresh if it was stale, and hands the values that could change
 * something to their KeyAlarm. KeyAlarm asks target() which state a value leads to and counts
 * frames until the change is due. Comparisons run on signed levels, so direction and distance from
 * normal are plain integers.
 */
#include "alarms/alarm_state.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvella::alarms {

using limits::State;

int level(State state)
{
    switch (state) {
    case State::RedLow:
        return -2;
    case State::YellowLow:
        return -1;
    case State::YellowHigh:
        return 1;
    case State::RedHigh:
        return 2;
    case State::InLimits:
        break;
    }
    return 0;
}

State stateOfLevel(int level)
{
    constexpr std::array<State, 5> kStates{State::RedLow, State::YellowLow, State::InLimits,
                                           State::YellowHigh, State::RedHigh};
    // Level -2 lands on index 0 and level 2 on index 4, so the array must keep the order level()
    // defines.
    return kStates.at(static_cast<std::size_t>(std::clamp(level, -2, 2) + 2));
}

std::string_view stateText(State state)
{
    // The alarm tables store these texts, so rows written under a word that is later changed would
    // read back as InLimits.
    return state == State::InLimits ? "normal" : limits::stateName(state);
}

std::optional<State> stateFromText(std::string_view text)
{
    for (int l = -2; l <= 2; ++l)
        if (stateText(stateOfLevel(l)) == text)
            return stateOfLevel(l);
    return std::nullopt;
}

double limitOf(const limits::Limit& limit, State state)
{
    switch (state) {
    case State::RedLow:
        return limit.redLow;
    case State::YellowLow:
        return limit.yellowLow;
    case State::YellowHigh:
        return limit.yellowHigh;
    case State::RedHigh:
        return limit.redHigh;
    case State::InLimits:
        break;
    }
    return limits::kNoLimit;
}

// With a yellow high limit of 50, a deadband of 2 and yellow high held, 49 is checked as 51 and
// stays yellow, while 47 is checked as 49 and returns to normal. A move outwards, or across normal
// to the other side, takes check()'s state with no deadband.
State target(State held, const limits::Limit& limit, double deadband, double value)
{
    if (std::isnan(value))
        return held;
    const State checked = limits::check(limit, value).state;
    const int h = level(held);
    const int c = level(checked);
    if (deadband == 0 || c == h)
        return checked;
    // Towards normal on the held side: judged as if the value were the deadband further out,
    // and never further out than the held state (a deadband wider than a yellow band).
    if (h > 0 && c >= 0 && c < h)
        return stateOfLevel(std::min(level(limits::check(limit, value + deadband).state), h));
    if (h < 0 && c <= 0 && c > h)
        return stateOfLevel(std::max(level(limits::check(limit, value - deadband).state), h));
    return checked;
}

std::optional<State> KeyAlarm::judge(const limits::Limit& limit, const limits::Rule& rule, double value)
{
    if (std::isnan(value))
        return std::nullopt;
    const int held = level(m_state);
    const int to = level(target(m_state, limit, rule.deadband, value));
    // A value that leads to the held state ends the run, so the next departure counts from one
    // again.
    if (to == held) {
        m_run = 0;
        return std::nullopt;
    }
    const int direction = to > held ? 1 : -1;
    // A turn to the other side starts a new run with this frame as its first.
    if (m_run == 0 || direction != m_direction) {
        m_run = 0;
        m_direction = direction;
        m_candidate = to;
    } else {
        // The candidate can only move back towards the held level. From red high (2) with a
        // persistence of 3, frames leading to 0, 1 and 0 give max(0, 1) = 1, so the alarm steps
        // down to yellow high, not to normal.
        m_candidate = direction > 0 ? std::min(m_candidate, to) : std::max(m_candidate, to);
    }
    // A persistence of 0 or 1 lets the first frame change the state.
    if (++m_run < rule.persistence)
        return std::nullopt;
    m_run = 0;
    m_state = stateOfLevel(m_candidate);
    return m_state;
}

std::string_view eventName(EventKind kind)
{
    switch (kind) {
    case EventKind::Raised:
        return "raised";
    case EventKind::Changed:
        return "changed";
    case EventKind::Returned:
        return "returned";
    case EventKind::Stale:
        return "stale";
    case EventKind::Fresh:
        return "fresh";
    case EventKind::Acknowledged:
        return "acknowledged";
    case EventKind::Shelved:
        return "shelved";
    case EventKind::Unshelved:
        return "unshelved";
    }
    return "";
}

std::optional<EventKind> eventFromName(std::string_view name)
{
    // The loop needs the kinds numbered without gaps from Raised to Unshelved; one added after
    // Unshelved would not be found.
    for (auto k = static_cast<std::uint8_t>(EventKind::Raised);
         k <= static_cast<std::uint8_t>(EventKind::Unshelved); ++k)
        if (eventName(static_cast<EventKind>(k)) == name)
            return static_cast<EventKind>(k);
    return std::nullopt;
}

// The returned reference holds only until another satellite is added, when the vector may move its
// elements.
Judge::Satellite& Judge::find(std::string_view name)
{
    if (m_last < m_satellites.size() && m_satellites[m_last].name == name)
        return m_satellites[m_last];
    for (std::size_t s = 0; s < m_satellites.size(); ++s)
        if (m_satellites[s].name == name) {
            m_last = s;
            return m_satellites[s];
        }
    Satellite s{std::string(name),
                &m_set->forSatellite(name),
                &m_set->rulesFor(name),
                m_set->staleAfter(name),
                {},
                {},
                std::nullopt,
                false};
    // Keys without a limit get no entry, so frame() never judges them.
    for (std::size_t key = 0; key < limits::kKeyCount; ++key)
        if ((*s.table)[key].any())
            s.entries.push_back({key, limits::greenRange((*s.table)[key])});
    m_satellites.push_back(std::move(s));
    m_last = m_satellites.size() - 1;
    return m_satellites.back();
}

Verdict Judge::frame(std::string_view satellite, std::optional<Time> time, const limits::Values& values,
                     std::vector<Event>& events)
{
    // This can mark the frame's own satellite too. With a stale_after of 60 s, a last frame at 100
    // s and this one at 170 s, a stale event at 160 s comes before the fresh one at 170 s.
    if (time)
        stale(*time, events);
    Satellite& s = find(satellite);
    Verdict verdict;
    verdict.late = time && s.newest && *time < *s.newest;
    if (time && (!s.newest || *time > *s.newest))
        s.newest = time;
    // The epoch stands in while the satellite has had no frame with a time.
    const Time at = time ? *time : s.newest.value_or(Time{});
    if (s.stale) {
        s.stale = false;
        Event fresh;
        fresh.kind = EventKind::Fresh;
        fresh.satellite = s.name;
        fresh.at = at;
        events.push_back(std::move(fresh));
    }
    for (const Entry& entry : s.entries) {
        const std::size_t key = entry.key;
        KeyAlarm& alarm = s.keys[key];
        const double value = values[key];
        // Most values are in limits with no run under way: two comparisons, as greenRange allows.
        if (alarm.settled() && entry.green.contains(value))
            continue;
        const limits::Limit& limit = (*s.table)[key];
        // Read before judge(), which overwrites the state when it changes.
        const State from = alarm.state();
        const auto to = alarm.judge(limit, (*s.rules)[key], value);
        if (!to)
            continue;
        Event event;
        event.kind = from == State::InLimits  ? EventKind::Raised
                     : *to == State::InLimits ? EventKind::Returned
                                              : EventKind::Changed;
        event.satellite = s.name;
        event.key = key;
        event.from = from;
        event.to = *to;
        event.value = value;
        // A return to normal has no limit of its own, so it reports the one it came back from: red
        // high to normal gives redHigh.
        event.limit = limitOf(limit, *to == State::InLimits ? from : *to);
        event.at = at;
        events.push_back(std::move(event));
    }
    return verdict;
}

void Judge::stale(Time now, std::vector<Event>& events)
{
    for (Satellite& s : m_satellites) {
        // A stale_after of zero turns staleness off, and a satellite without a timed frame has
        // nothing to measure from.
        if (s.stale || s.staleAfter.count() == 0 || !s.newest || now - *s.newest < s.staleAfter)
            continue;
        s.stale = true;
        Event event;
        event.kind = EventKind::Stale;
        event.satellite = s.name;
        // The moment the silence became too long, not `now`, so the event's time does not depend
        // on how often this is called.
        event.at = *s.newest + s.staleAfter;
        events.push_back(std::move(event));
    }
}

State Judge::state(std::string_view satellite, std::size_t key) const
{
    for (const Satellite& s : m_satellites)
        if (s.name == satellite && key < limits::kKeyCount)
            return s.keys[key].state();
    return State::InLimits;
}

void Judge::restore(std::string_view satellite, std::size_t key, State state)
{
    // A satellite created here has no newest time, so stale() passes over it until a timed frame
    // arrives.
    Satellite& s = find(satellite);
    if (key == kStaleKey)
        s.stale = true;
    else if (key < limits::kKeyCount)
        s.keys[key].restore(state);
}

bool Judge::isStale(std::string_view satellite) const
{
    return std::any_of(m_satellites.begin(), m_satellites.end(),
                       [&](const Satellite& s) { return s.name == satellite && s.stale; });
}

}  // namespace orvella::alarms
