#include "archive/archive_schema.h"

#include "archive/alarm_tables.h"

#include <utility>

namespace orvella::archive {
namespace {

using records::Column;
using records::ColumnType;
using records::Presence;
using records::Source;

// Version 1, as SQLite keeps its texts: these never change.
constexpr std::string_view kVersion1 =
    "CREATE TABLE frames (\n"
    "  station TEXT NOT NULL DEFAULT '', received TEXT NOT NULL DEFAULT '',\n"
    "  file TEXT NOT NULL, line INTEGER NOT NULL,\n"
    "  outcome TEXT NOT NULL, stopped_at TEXT,\n"
    "  satellite TEXT, mode TEXT, crosslink INTEGER, thruster INTEGER,\n"
    "  gps_week INTEGER, gps_seconds REAL,\n"
    "  gps_time TEXT,\n"
    "  utc TEXT,\n"
    "  utc_ns INTEGER,\n"
    "  x REAL, y REAL, z REAL, dr_x REAL, dr_y REAL, dr_z REAL,\n"
    "  battery_voltage REAL, battery_count INTEGER, bus_5v_voltage REAL, bus_5v_count INTEGER,\n"
    "  bus_12v_voltage REAL, bus_12v_count INTEGER,\n"
    "  battery_temp INTEGER, avr1_temp INTEGER, avr2_temp INTEGER, comm_box_temp INTEGER, vreg_box_temp "
    "INTEGER,\n"
    "  raw TEXT NOT NULL,\n"
    "  UNIQUE (station, received, raw)\n"
    ");\n"
    "CREATE INDEX frames_time ON frames (utc_ns);\n"
    "CREATE INDEX frames_satellite_time ON frames (satellite, utc_ns);\n";

constexpr std::string_view kUpgradeFromVersion1 = "DROP INDEX frames_time;\n"
                                                  "DROP INDEX frames_satellite_time;\n"
                                                  "ALTER TABLE frames RENAME TO frames_version1;\n";

// SQLite's type affinity for each kind: the times are ISO 8601 texts, the flags 0 and 1.
constexpr std::string_view sqlType(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
    case ColumnType::UtcTime:
    case ColumnType::GpsTime:
        return "TEXT";
    case ColumnType::Boolean:
    case ColumnType::Integer:
    case ColumnType::BigInteger:
        return "INTEGER";
    case ColumnType::Number:
        break;
    }
    return "REAL";
}

// "satellite TEXT". The station is the empty text where none was given, as a frame's identity
// has it; the line as received is null where it is its text before the beacon line and the
// beacon line joined, which is where the archive keeps its characters.
std::string definitionOf(const Column& column)
{
    std::string text(column.key);
    text += ' ';
    text += sqlType(column.type);
    if (column.source == Source::Station)
        text += " NOT NULL DEFAULT ''";
    else if (column.presence != Presence::Optional && column.source != Source::Raw)
        text += " NOT NULL";
    return text;
}

// The indexes: the frame's key; by time, and by satellite and time. Not by the reception
// instant: two indexes more made imports of a log not in time order 1.6 times slower and each
// frame 40 bytes bigger, for queries that a scan answers.
struct Index {
    std::string_view name;
    std::string_view columns;
    bool unique = false;
};
constexpr Index kIndexes[] = {
    {"frames_key", "key", true},
    {"frames_time", "utc_ns"},
    {"frames_satellite_time", "satellite, utc_ns"},
};

// One row per beacon: its satellite, instant and beacon line, the stations that heard it (in
// no set order), how many, and the first reception (the row of the least received_ns; SQLite
// takes a bare column from that row). Grouped in the order of frames_satellite_time.
constexpr std::string_view kBeacons =
    "CREATE VIEW beacons AS\n"
    "  SELECT satellite, utc, utc_ns, frame, group_concat(DISTINCT station) AS stations,\n"
    "    count(DISTINCT station) AS station_count, count(*) AS receptions,\n"
    "    station AS first_station, received AS first_received, min(received_ns) AS first_received_ns\n"
    "  FROM frames GROUP BY satellite, utc_ns, frame";

std::vector<SchemaObject> makeObjects()
{
    std::string table = "CREATE TABLE frames (\n  key INTEGER NOT NULL";
    for (const Column& column : kArchived) {
        if (column.source == Source::Frame)
            table += ",\n  prefix TEXT NOT NULL";
        table += ",\n  " + definitionOf(column);
    }
    table += "\n)";
    std::vector<SchemaObject> objects{{"table", "frames", table}};
    for (const Index& index : kIndexes)
        objects.push_back({"index", std::string(index.name),
                           std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                               std::string(index.name) + " ON frames (" + std::string(index.columns) + ")"});
    objects.push_back({"view", "beacons", std::string(kBeacons)});
    for (SchemaObject& object : alarmTableObjects())
        objects.push_back(std::move(object));
    return objects;
}

}  // namespace

const std::vector<SchemaObject>& schemaObjects()
{
    static const std::vector<SchemaObject> objects = makeObjects();
    return objects;
}

const std::string& schemaStatements()
{
    static const std::string statements = [] {
        std::string sql;
        for (const SchemaObject& object : schemaObjects())
            sql += object.sql + ";\n";
        return sql;
    }();
    return statements;
}

std::string_view version1Statements()
{
    return kVersion1;
}

std::string_view upgradeFromVersion1Statements()
{
    return kUpgradeFromVersion1;
}

const std::vector<std::string_view>& insertedColumns()
{
    static const std::vector<std::string_view> columns = [] {
        std::vector<std::string_view> keys{"key"};
        for (const Column& column : kArchived) {
            if (column.source == Source::Frame)
                keys.push_back("prefix");
            keys.push_back(column.key);
        }
        return keys;
    }();
    return columns;
}

std::string insertStatement()
{
    std::string columns;
    std::string values;
    for (const std::string_view key : insertedColumns()) {
        columns += columns.empty() ? "" : ", ";
        columns += key;
        values += values.empty() ? "?" : ", ?";
    }
    return "INSERT INTO frames (" + columns + ") VALUES (" + values + ") ON CONFLICT (key) DO NOTHING";
}

}  // namespace orvella::archive
