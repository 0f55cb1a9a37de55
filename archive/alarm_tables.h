#pragma once

#include <vector>

#include "archive/archive_schema.h"

// The archive's alarm tables, entries of the schema's objects (archive_schema.h) from version 2
// on: every alarm event, the current status of every alarm, and the limits files that judged
// them, by path and hash, so that an old event keeps the limits that judged it.
namespace orvella::archive {

// The tables alarm_limits, alarm_events and alarms, and their index, one entry each. Within a
// version their texts never change (the archive's object check compares them).
[[nodiscard]] std::vector<SchemaObject> alarmTableObjects();

}  // namespace orvella::archive
