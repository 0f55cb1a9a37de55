/*
 * Folds alarm events into the status an operator sees, and checks an operator's act against that
 * status before it becomes an event. refusal() changes nothing itself; the act takes effect when
 * its event goes through apply().
 */
#include "alarms/alarm_status.h"

namespace orvella::alarms {

void apply(Status& status, const Event& event)
{
    switch (event.kind) {
    case EventKind::Raised:
    case EventKind::Changed:
    case EventKind::Returned:
        status.state = event.to;
        status.since = event.at;
        // Only a return can keep an acknowledgement, and none can create one: raised then returned
        // stays unacknowledged and listed.
        status.acknowledged = status.acknowledged && event.kind == EventKind::Returned;
        break;
    case EventKind::Stale:
    case EventKind::Fresh:
        status.stale = event.kind == EventKind::Stale;
        status.since = event.at;
        status.acknowledged = status.acknowledged && event.kind == EventKind::Fresh;
        break;
    case EventKind::Acknowledged:
        status.acknowledged = true;
        break;
    case EventKind::Shelved:
        // The state and its acknowledgement stay as they are, and the shelf ends by comparison
        // with the time, without an event.
        status.shelvedUntil = event.until;
        break;
    case EventKind::Unshelved:
        status.shelvedUntil.reset();
        break;
    }
}

std::optional<std::string> refusal(const Status& status, EventKind act, Time now, std::optional<Time> until)
{
    switch (act) {
    case EventKind::Acknowledged:
        if (status.acknowledged)
            return "nothing to acknowledge: the alarm is " +
                   std::string(status.active() ? "acknowledged already" : "normal");
        break;
    case EventKind::Shelved:
        if (!until || *until <= now)
            return std::string("a shelf must last until a time after now");
        break;
    case EventKind::Unshelved:
        // A shelf whose time has passed counts as not shelved, even though shelvedUntil is still
        // set.
        if (!status.shelved(now))
            return std::string("the alarm is not shelved");
        break;
    default:
        return std::string("not an operator's act");
    }
    return std::nullopt;
}

}  // namespace orvella::alarms
