#include "archive/archive_schema.h"

#include <string_view>

namespace orvella::archive {
namespace {

using records::Column;
using records::ColumnType;
using records::Presence;

// Version 1's columns as its CREATE TABLE has always listed them, a line of the statement each.
// A column that the record gains goes into a new version.
constexpr std::string_view kVersion1Lines[] = {
    "station received",
    "file line",
    "outcome stopped_at",
    "satellite mode crosslink thruster",
    "gps_week gps_seconds",
    "gps_time",
    "utc",
    "utc_ns",
    "x y z dr_x dr_y dr_z",
    "battery_voltage battery_count bus_5v_voltage bus_5v_count",
    "bus_12v_voltage bus_12v_count",
    "battery_temp avr1_temp avr2_temp comm_box_temp vreg_box_temp",
    "raw",
};

// A frame is the same frame, and stored once, where these are the same. A column of them that
// a record may lack holds the empty text then, since SQLite's unique key takes NULLs as all
// different.
constexpr std::string_view kSameFrame = "station received raw";

// The indexes, for the reader's queries by time, and by satellite and time.
struct Index {
    std::string_view name;
    std::string_view columns;
};
constexpr Index kIndexes[] = {
    {"frames_time", "utc_ns"},
    {"frames_satellite_time", "satellite utc_ns"},
};

// Calls `take` with each word of `words`, which are separated by one blank.
template <typename Take>
constexpr void forEachWord(std::string_view words, Take take)
{
    while (!words.empty()) {
        const std::size_t blank = words.find(' ');
        take(words.substr(0, blank));
        words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    }
}

constexpr bool isArchived(std::string_view key)
{
    for (const Column& column : kArchived)
        if (column.key == key)
            return true;
    return false;
}

constexpr bool isSameFrameKey(std::string_view key)
{
    bool found = false;
    forEachWord(kSameFrame, [&](std::string_view word) { found = found || word == key; });
    return found;
}

static_assert(
    [] {
        std::size_t words = 0;
        bool known = true;
        for (const std::string_view line : kVersion1Lines)
            forEachWord(line, [&](std::string_view key) {
                ++words;
                known = known && isArchived(key);
            });
        for (const Column& column : kArchived) {
            std::size_t times = 0;
            for (const std::string_view line : kVersion1Lines)
                forEachWord(line, [&](std::string_view key) {
                    if (key == column.key)
                        ++times;
                });
            known = known && times == 1;
        }
        return known && words == kArchived.size();
    }(),
    "version 1's lines name each column that the archive keeps once, and nothing else");
static_assert(
    [] {
        bool known = true;
        forEachWord(kSameFrame, [&](std::string_view key) { known = known && isArchived(key); });
        for (const Index& index : kIndexes)
            forEachWord(index.columns, [&](std::string_view key) { known = known && isArchived(key); });
        return known;
    }(),
    "the unique key and the indexes name columns that the archive keeps");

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

// "station TEXT NOT NULL DEFAULT ''": every stored row is a frame's.
std::string definitionOf(const Column& column)
{
    std::string text(column.key);
    text += ' ';
    text += sqlType(column.type);
    if (column.presence != Presence::Optional)
        text += " NOT NULL";
    else if (isSameFrameKey(column.key))
        text += " NOT NULL DEFAULT ''";
    return text;
}

const Column& archivedColumn(std::string_view key)
{
    for (const Column& column : kArchived)
        if (column.key == key)
            return column;
    return kArchived.back();  // not reached: the static_assert above holds every key
}

// "a b c" as "a, b, c".
std::string listed(std::string_view words)
{
    std::string list;
    forEachWord(words, [&](std::string_view word) {
        list += list.empty() ? "" : ", ";
        list += word;
    });
    return list;
}

}  // namespace

const std::string& schemaStatements()
{
    static const std::string statements = [] {
        std::string sql = "CREATE TABLE frames (\n";
        for (const std::string_view line : kVersion1Lines) {
            std::string_view comma = "  ";
            forEachWord(line, [&](std::string_view key) {
                sql += comma;
                sql += definitionOf(archivedColumn(key));
                comma = ", ";
            });
            sql += ",\n";
        }
        sql += "  UNIQUE (" + listed(kSameFrame) + ")\n);\n";
        for (const Index& index : kIndexes) {
            sql += "CREATE INDEX ";
            sql += index.name;
            sql += " ON frames (" + listed(index.columns) + ");\n";
        }
        return sql;
    }();
    return statements;
}

std::string insertStatement()
{
    std::string columns;
    std::string values;
    for (const Column& column : kArchived) {
        columns += columns.empty() ? "" : ", ";
        columns += column.key;
        values += values.empty() ? "?" : ", ?";
    }
    return "INSERT INTO frames (" + columns + ") VALUES (" + values + ") ON CONFLICT (" + listed(kSameFrame) +
           ") DO NOTHING";
}

}  // namespace orvella::archive
