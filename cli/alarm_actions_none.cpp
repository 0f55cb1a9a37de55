// The actions of a build without them (the Windows one): --on-alarm is refused, so that no
// AlarmActions is ever made.
#include "cli/alarm_actions.h"

namespace orvella::cli {

bool actionsBuilt()
{
    return false;
}

struct AlarmActions::State {};

AlarmActions::AlarmActions(std::string, std::chrono::milliseconds)
{
}
AlarmActions::~AlarmActions() = default;
void AlarmActions::post(std::string)
{
}
std::uint64_t AlarmActions::dropped() const
{
    return 0;
}

}  // namespace orvella::cli
