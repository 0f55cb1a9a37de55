#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/line_report.h"

// The record's columns, one row each, in the order of the CSV's columns: the line's context,
// the outcome, the record's members (kMembers, a voltage's count after its volts), the exact
// instant, the limits' states and the line. The CSV's header and the archive's table are
// made from these rows, and the PostgreSQL table of docs/postgresql.sql is checked against
// them; a field's own row comes from the frame's table (kFields), through kMembers.
namespace orvella::records {

// What a column holds.
enum class ColumnType : std::uint8_t {
    Text,        // UTF-8
    Boolean,     // the flags
    Integer,     // within 32 bits: the GPS week, the counts, the temperatures
    BigInteger,  // 64 bits: the line's number, the instant in nanoseconds
    Number,      // a double
    UtcTime,     // ISO 8601 in UTC, with its "Z"
    GpsTime,     // ISO 8601 of the window's instant: GPS time, which no zone names
};

// Which records have a value in the column.
enum class Presence : std::uint8_t {
    Always,      // every record, a line that is not a frame too
    EveryFrame,  // every beacon frame: only a line too long to keep has no `raw`, and it is no frame
    Optional,    // null or not set in some frames
};

// Where the value comes from.
enum class Source : std::uint8_t {
    File,       // LineContext::file
    Line,       // LineContext::line
    Received,   // LineRecord::received
    Station,    // LineContext::station, empty: none
    Outcome,    // outcomeName(LineRecord::outcome)
    StoppedAt,  // for a stopped record: LineRecord::stoppedAt()
    Member,     // kMembers[member]
    Count,      // the raw count behind the voltage kMembers[member]
    ExactUtc,   // LineRecord::exactUtc() in nanoseconds since 1970
    Limits,     // the states of the values out of limits, with --limits
    Raw,        // LineRecord::raw
};

// Where the column is written.
enum class Kept : std::uint8_t {
    Everywhere,
    Records,  // the writers' records only: the states depend on a limits file, not on the frame
    Archive,  // the archive only: the records give the times as texts
};

struct Column {
    std::string_view key;
    ColumnType type;
    Presence presence;
    Source source;
    std::size_t member = 0;  // Member and Count: the index into kMembers
    Kept kept = Kept::Everywhere;
};

namespace detail {

constexpr ColumnType typeOf(const Member& member)
{
    if (!member.field)
        return member.clock == Clock::Utc ? ColumnType::UtcTime : ColumnType::GpsTime;
    switch (member.field->type) {
    case ValueType::Text:
        return ColumnType::Text;
    case ValueType::Boolean:
        return ColumnType::Boolean;
    case ValueType::Integer:
        return ColumnType::Integer;
    case ValueType::Number:
        break;
    }
    return ColumnType::Number;
}

constexpr std::size_t kCounts = [] {
    std::size_t n = 0;
    for (const Member& member : kMembers)
        if (member.field && !member.field->countKey.empty())
            ++n;
    return n;
}();

}  // namespace detail

// The context and outcome (6), the members and their counts, the exact instant, the limits, the line.
inline constexpr std::array<Column, 6 + kMembers.size() + detail::kCounts + 3> kColumns = [] {
    std::array<Column, 6 + kMembers.size() + detail::kCounts + 3> columns{{
        {"file", ColumnType::Text, Presence::Always, Source::File},
        {"line", ColumnType::BigInteger, Presence::Always, Source::Line},
        {"received", ColumnType::UtcTime, Presence::Optional, Source::Received},
        {"station", ColumnType::Text, Presence::Optional, Source::Station},
        {"outcome", ColumnType::Text, Presence::Always, Source::Outcome},
        {"stopped_at", ColumnType::Text, Presence::Optional, Source::StoppedAt},
    }};
    std::size_t n = 6;
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        const Member& member = kMembers[i];
        columns[n++] = {member.key, detail::typeOf(member), Presence::Optional, Source::Member, i};
        if (member.field && !member.field->countKey.empty())
            columns[n++] = {member.field->countKey, ColumnType::Integer, Presence::Optional, Source::Count,
                            i};
        if (!member.field && member.clock == Clock::Gps)  // after the times: the exact one
            columns[n++] = {"utc_ns", ColumnType::BigInteger, Presence::Optional, Source::ExactUtc,
                            0,        Kept::Archive};
    }
    columns[n++] = {"limits", ColumnType::Text, Presence::Optional, Source::Limits, 0, Kept::Records};
    columns[n++] = {"raw", ColumnType::Text, Presence::EveryFrame, Source::Raw};
    return columns;
}();
static_assert(
    [] {
        for (std::size_t i = 0; i < kColumns.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (kColumns[i].key.empty() || kColumns[i].key == kColumns[j].key)
                    return false;
        return kColumns.back().source == Source::Raw;
    }(),
    "every column has a key of its own, and the line comes last");

// The column of `key`; nullptr for a key that is none.
[[nodiscard]] constexpr const Column* columnOf(std::string_view key)
{
    for (const Column& column : kColumns)
        if (column.key == key)
            return &column;
    return nullptr;
}

}  // namespace orvella::records
