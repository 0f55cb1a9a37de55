#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "decoder/iso_date_time.h"
#include "records/line_report.h"
#include "records/value_text.h"

// The most bytes each member of a record takes in each format, derived from the fields'
// widths and kinds at compile time, so that a writer reserves a line's room once.
namespace orvella::records::room {

using records::kMembers;
using records::Member;

inline constexpr std::size_t kBlock = sizeof(PaddedText::text);  // a padded key, label or unit
inline constexpr std::size_t kInteger = 20;                      // what putInteger may claim
inline constexpr std::size_t kNumber = 32;                       // putNumberValue copies 32 bytes
static_assert(kNumber >= 24, "a double's text (putDouble, putVolts) fits a number's room");
inline constexpr std::size_t kUtc = 20;                            // putUtc
inline constexpr std::size_t kTimeUnits = kIsoDateTimeLength + 4;  // the time's text in the report

// The sizes of texts written as they stand, added up by the compiler.
constexpr std::size_t lengths(std::initializer_list<std::string_view> texts)
{
    std::size_t sum = 0;
    for (std::string_view text : texts)
        sum += text.size();
    return sum;
}

// The most UTF-16 units of the text the decoder shows for `field`.
constexpr std::size_t shownUnits(const Field& field)
{
    switch (field.reading) {
    case Reading::Prefixed:
        return 4 + field.length;  // "ORVE" and the field
    case Reading::Flag:
        return 3;  // "OFF"
    case Reading::Voltage: {
        // A sign, the whole volts of the largest count the field holds, a point, two decimals.
        double most = 1;
        for (std::size_t i = 0; i < field.length; ++i)
            most *= 10;
        most = (most - 1) * field.scale.multiplier / field.scale.divisor;
        std::size_t digits = 1;
        for (; most >= 10; most /= 10)
            ++digits;
        return 1 + digits + 1 + 2;
    }
    case Reading::Temperature:
        return 6;  // a 16-bit integer, "-32768"
    case Reading::AsIs:
    case Reading::GpsWeek:
    case Reading::GpsSeconds:
        break;
    }
    return field.length;  // as cut from the line
}

// Behind z, the position and the look angles: a key and a number (or a null) each.
constexpr std::size_t positionRoom(const Member& member)
{
    return member.field == &kFields[limits::kPositionField]
               ? (limits::kPositionKeys.size() + kLookKeys.size()) * (kBlock + kNumber)
               : 0;
}

// `,"key":` and the value (a text quoted, 6 bytes a unit and 8 behind), and a count's.
constexpr std::size_t json(const Member& member)
{
    if (!member.field)
        return kBlock + 2 + kUtc;
    const Field& f = *member.field;
    const std::size_t value = f.type == ValueType::Text      ? 2 + 6 * shownUnits(f) + 8
                              : f.type == ValueType::Boolean ? lengths({"false"})
                              : f.type == ValueType::Integer ? kInteger
                                                             : kNumber;
    return kBlock + value + (f.countKey.empty() ? 0 : kBlock + kInteger) + positionRoom(member);
}
// A comma and the cell (a text in UTF-8, 3 bytes a unit, quoted at most doubles), and a count's.
constexpr std::size_t csv(const Member& member)
{
    if (!member.field)
        return 1 + kUtc;
    const Field& f = *member.field;
    const std::size_t value = f.type == ValueType::Text      ? 2 + 2 * 3 * shownUnits(f)
                              : f.type == ValueType::Boolean ? lengths({"false"})
                              : f.type == ValueType::Integer ? kInteger
                                                             : kNumber;
    return 1 + value + (f.countKey.empty() ? 0 : 1 + kInteger) + positionRoom(member);
}
// `,key=` and the value (an integer with "i", a text quoted, its UTF-8 at most doubled), and a
// count's; for the satellite, the tag's value (3 bytes a byte of UTF-8).
constexpr std::size_t influx(const Member& member)
{
    if (!member.field)
        return kBlock + 2 + kUtc;
    const Field& f = *member.field;
    const std::size_t value = f.type == ValueType::Text ? 2 + 2 * 3 * shownUnits(f) + 3 * 3 * shownUnits(f)
                              : f.type == ValueType::Boolean ? lengths({"false"})
                              : f.type == ValueType::Integer ? kInteger + 1
                                                             : kNumber;
    return kBlock + value + (f.countKey.empty() ? 0 : kBlock + kInteger + 1) + positionRoom(member);
}
// The label block, the text (terminal-safe: 3 bytes a unit and 8 behind), the unit block.
// Behind z, the position's lines: a label block, a number, a unit block and its tags.
constexpr std::size_t text(const Member& member)
{
    return 2 * kBlock + 3 * (member.field ? shownUnits(*member.field) : kTimeUnits) + 8 +
           2 * positionRoom(member);
}

// The sum over all members.
template <std::size_t (*Room)(const Member&)>
inline constexpr std::size_t kAllMembers = [] {
    std::size_t sum = 0;
    for (const Member& member : kMembers)
        sum += Room(member);
    return sum;
}();

// The longest key, as stopped_at names it.
inline constexpr std::size_t kLongestKey = [] {
    std::size_t longest = 0;
    for (const Member& member : kMembers)
        longest = member.key.size() > longest ? member.key.size() : longest;
    return longest;
}();
// The longest outcome's name.
inline constexpr std::size_t kLongestOutcome = lengths({"no-housekeeping"});

}  // namespace orvella::records::room
