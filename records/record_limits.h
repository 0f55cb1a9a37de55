#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "limits/limits.h"
#include "records/line_report.h"
#include "records/write_cursor.h"

// orvella-decode's limits: a record's values checked against a limit set, and the texts the
// records give the states.
namespace orvella::records {

using records::LineRecord;

// Checks records as they hold their values: the volts as the exact number, the counts, week and
// temperatures as integers, a coordinate as its plain decimal number; a null value, or one that
// was not set, is not checked.
class RecordLimits {
public:
    explicit RecordLimits(const limits::LimitSet& set);
    // The states of a record's values, every one in limits for a line that is not a frame.
    // They, and tag(), hold until the next call.
    const limits::States& check(const LineRecord& record);
    [[nodiscard]] const limits::States& states() const { return m_states; }
    // Whether the value of kFields[field], or its count, is out of limits in that record.
    [[nodiscard]] bool fieldOut(std::size_t field) const { return (m_fieldsOut >> field & 1u) != 0; }
    // The text report's tag of a key's state in the record last checked ("RED LOW < 10.5"),
    // made once per limit set.
    [[nodiscard]] std::string_view tag(std::size_t key) const;

private:
    // A key that has a limit, and where its value is: the kind decided once, not per line.
    enum class Kind : std::uint8_t { Integer, Number, Count, Coordinate };
    static Kind kindOf(const limits::KeySource& source);
    struct Entry {
        limits::Range green;  // values in it are in limits; check() judges the others
        limits::Limit limit;
        std::size_t key;
        std::size_t field;  // in kFields
        Kind kind;
    };
    struct Checked {
        const limits::Table* table;
        std::vector<Entry> entries;                                      // in key order, so field order
        std::array<std::array<std::string, 4>, limits::kKeyCount> tags;  // by key and state
    };
    const limits::LimitSet& m_set;
    std::vector<Checked> m_tables;
    const Checked* m_last = nullptr;
    limits::States m_states;
    std::uint32_t m_fieldsOut = 0;  // a bit per field of kFields
    static_assert(kFields.size() <= 32);
};

// The most bytes the put functions below write for one record: a list, its JSON member or its
// line protocol fields take kLimitsRoom (a key, its state and 6 bytes of quotes and separators
// each, and 64 around them); the text report's tags kReportTagsRoom ("  [", a count's key and a
// blank, "YELLOW HIGH > ", a limit's 32 bytes and "]" for each key).
inline constexpr std::size_t kLimitsRoom = [] {
    std::size_t sum = 64;
    for (std::string_view key : limits::kKeys)
        sum += key.size() + std::string_view("yellow_high").size() + 6;
    return sum;
}();
inline constexpr std::size_t kReportTagsRoom = limits::kKeyCount * (3 + 16 + 14 + 32 + 1);

// "battery_voltage=red_low battery_temp=yellow_high": each value out of limits, in key order;
// empty where there is none.
WriteCursor putLimitsList(WriteCursor p, const limits::States& states);
// `,"limits":{"battery_voltage":"red_low"}` where a value is out of limits, else nothing.
WriteCursor putJsonLimits(WriteCursor p, const limits::States& states);
// `,limits="...",limits_red=1i,limits_yellow=0i`, on every point.
WriteCursor putInfluxLimits(WriteCursor p, const limits::States& states);
// The text report's tags behind a field's unit: "  [RED LOW < 10.5]" for its value, and
// "  [battery_count RED LOW < 500]" for a voltage's count; nothing where both are in limits.
WriteCursor putReportTags(WriteCursor p, const RecordLimits& limits, const Field& field);

}  // namespace orvella::records
