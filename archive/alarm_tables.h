#pragma once

#include <string>

// The archive's alarm tables, entries of the schema's statements (archive_schema.h) from version
// 2 on: every alarm event, the current status of every alarm, and the limits files that judged
// them, by path and hash, so that an old event keeps the limits that judged it.
namespace orvella::archive {

// CREATE TABLE alarm_limits, alarm_events and alarms, and their index. Within a version their
// texts never change (the archive's object check compares them).
[[nodiscard]] const std::string& alarmTableStatements();

}  // namespace orvella::archive
