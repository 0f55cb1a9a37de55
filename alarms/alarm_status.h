#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "alarms/alarm_state.h"

// The current state of one alarm as an operator sees it: its state, whether someone has seen it,
// and whether it is shelved. The archive keeps one of these per alarm (archive/alarm_store.h);
// every program that changes one does it through apply().
namespace orvella::alarms {

struct Status {
    limits::State state = limits::State::InLimits;
    bool stale = false;        // for a satellite's staleness alarm (kStaleKey)
    bool acknowledged = true;  // nothing to acknowledge until it is raised
    std::optional<Time> shelvedUntil;
    Time since{};  // the time of its last change of state

    // Not normal: in an alarm state, or stale.
    [[nodiscard]] bool active() const { return stale || state != limits::State::InLimits; }
    // Listed for an operator: active, or returned but not yet acknowledged (latched).
    [[nodiscard]] bool listed() const { return active() || !acknowledged; }
    [[nodiscard]] bool shelved(Time now) const { return shelvedUntil && now < *shelvedUntil; }
};

// The status after an event. Raised, changed and stale want a new acknowledgement; returned and
// fresh leave it as it was, so that an alarm that returns before anyone has seen it stays listed
// until it is acknowledged. Acknowledged, shelved and unshelved change only what they name.
void apply(Status& status, const Event& event);

// Why an operator's act is refused, or nullopt where it may be done: acknowledging an alarm with
// nothing to acknowledge, shelving until a time not after now, unshelving one not shelved.
[[nodiscard]] std::optional<std::string> refusal(const Status& status, EventKind act, Time now,
                                                 std::optional<Time> until);

}  // namespace orvella::alarms
