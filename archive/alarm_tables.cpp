#include "archive/alarm_tables.h"

namespace orvella::archive {

std::vector<SchemaObject> alarmTableObjects()
{
    // Times are nanoseconds since 1970 in UTC as the records count them (no leap seconds);
    // a key of '' is a satellite's staleness alarm; states are the events' texts ("normal",
    // "red_low"); an event of an operator's act has no states, a user and perhaps a comment.
    return {
        {"table", "alarm_limits",
         "CREATE TABLE alarm_limits (\n"
         "  id INTEGER PRIMARY KEY, path TEXT NOT NULL, hash TEXT NOT NULL,\n"
         "  UNIQUE (path, hash)\n"
         ")"},
        {"table", "alarm_events",
         "CREATE TABLE alarm_events (\n"
         "  id INTEGER PRIMARY KEY,\n"
         "  event TEXT NOT NULL, satellite TEXT NOT NULL, key TEXT NOT NULL, station TEXT NOT NULL,\n"
         "  from_state TEXT, to_state TEXT, value REAL, limit_value REAL,\n"
         "  time_ns INTEGER NOT NULL, utc TEXT, received TEXT, file TEXT, line INTEGER,\n"
         "  user TEXT, comment TEXT, until_ns INTEGER,\n"
         "  limits_id INTEGER REFERENCES alarm_limits (id)\n"
         ")"},
        {"index", "alarm_events_alarm",
         "CREATE INDEX alarm_events_alarm ON alarm_events (satellite, key, time_ns)"},
        {"table", "alarms",
         "CREATE TABLE alarms (\n"
         "  satellite TEXT NOT NULL, key TEXT NOT NULL,\n"
         "  state TEXT NOT NULL, stale INTEGER NOT NULL, acknowledged INTEGER NOT NULL,\n"
         "  shelved_until_ns INTEGER, since_ns INTEGER NOT NULL,\n"
         "  last_event INTEGER REFERENCES alarm_events (id),\n"
         "  PRIMARY KEY (satellite, key)\n"
         ")"},
    };
}

}  // namespace orvella::archive
