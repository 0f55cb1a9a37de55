#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The layout of one beacon line: 122 UTF-16 characters, "F" first, fixed-width fields.
namespace orvella {

enum class Reading {
    Prefixed,     // shown behind "ORVE"
    AsIs,         // shown unchanged
    Flag,         // "0" shows "OFF", "1" to "9" "ON"
    GpsWeek,      // shown unchanged, and the week of the UTC time
    GpsSeconds,   // shown unchanged, and the seconds of week of the UTC time
    Voltage,      // 16-bit count x multiplier (32-bit) / divisor, shown as "#.##" volts
    Temperature,  // 16-bit integer, shown without leading zeros
};

struct VoltageScale {
    std::int32_t multiplier = 0;
    double divisor = 0.0;
};

// What a field's value is in the typed records (JSON, CSV, line protocol).
enum class ValueType {
    Text,     // the box's text
    Boolean,  // the flags
    Integer,  // the GPS week, the temperatures
    Number,   // the GPS seconds as the time reads them; the volts; a coordinate, or null when its
              // text is not a plain decimal number
};

// One field of the line: where it lies, how it is read, where it is shown, what it is called.
struct Field {
    std::size_t first;   // 1-based position in the line
    std::size_t length;  // in UTF-16 characters
    int slot;            // the field box Text1(slot)
    Reading reading;
    std::u16string_view label;     // beside the box
    std::u16string_view unit;      // behind the box; empty where there is none
    std::u16string_view unitWord;  // the unit for a screen reader: a screen reader drops a
                                   // description already in the name, and "V" is in "Voltage"
    std::string_view key;          // in the records
    ValueType type;
    VoltageScale scale{};         // Voltage fields only
    std::string_view countKey{};  // Voltage fields only: the record's key of the raw count
};

inline constexpr std::size_t kFrameLength = 122;
inline constexpr char16_t kFrameMarker = u'F';
inline constexpr int kSlotCount = 20;

inline constexpr VoltageScale kBatteryScale{175540, 4456448.0};  // battery and 12 V bus
inline constexpr VoltageScale kBus5vScale{110040, 6553600.0};

// In frame order; the decoder fills the slots in this order.
// clang-format off
inline constexpr std::array<Field, kSlotCount> kFields{{
    // pos len slot reading               label                  unit        unit word           key                type
    {  2,   1,  0, Reading::Prefixed,    u"Satellite",          u"",        u"",                "satellite",       ValueType::Text},
    {  3,   1,  1, Reading::AsIs,        u"Satellite Mode",     u"",        u"",                "mode",            ValueType::Text},
    {  4,   1,  2, Reading::Flag,        u"Crosslink Enabled",  u"",        u"",                "crosslink",       ValueType::Boolean},
    {  5,   1,  3, Reading::Flag,        u"Thruster Enabled",   u"",        u"",                "thruster",        ValueType::Boolean},
    {  6,   4,  4, Reading::GpsWeek,     u"GPS Week",           u"",        u"",                "gps_week",        ValueType::Integer},
    { 10,  12,  5, Reading::GpsSeconds,  u"GPS sec of week",    u"s",       u"seconds",         "gps_seconds",     ValueType::Number},
    { 22,  12,  6, Reading::AsIs,        u"x (WGS84)",          u"m",       u"metres",          "x",               ValueType::Number},
    { 34,  12,  7, Reading::AsIs,        u"y (WGS84)",          u"m",       u"metres",          "y",               ValueType::Number},
    { 46,  12,  8, Reading::AsIs,        u"z (WGS84)",          u"m",       u"metres",          "z",               ValueType::Number},
    { 58,  12,  9, Reading::AsIs,        u"dr_x (ECEF)",        u"m",       u"metres",          "dr_x",            ValueType::Number},
    { 70,  12, 10, Reading::AsIs,        u"dr_y (ECEF)",        u"m",       u"metres",          "dr_y",            ValueType::Number},
    { 82,  12, 11, Reading::AsIs,        u"dr_z (ECEF)",        u"m",       u"metres",          "dr_z",            ValueType::Number},
    { 94,   3, 12, Reading::Voltage,     u"Battery Voltage",    u"V",       u"volts",           "battery_voltage", ValueType::Number,
                                                                                                 kBatteryScale,     "battery_count"},
    { 97,   3, 13, Reading::Voltage,     u"5V Bus Voltage",     u"V",       u"volts",           "bus_5v_voltage",  ValueType::Number,
                                                                                                 kBus5vScale,       "bus_5v_count"},
    {100,   3, 14, Reading::Voltage,     u"12V Bus Voltage",    u"V",       u"volts",           "bus_12v_voltage", ValueType::Number,
                                                                                                 kBatteryScale,     "bus_12v_count"},
    {103,   4, 15, Reading::Temperature, u"Battery  Temp",      u"\u00b0C", u"degrees Celsius", "battery_temp",    ValueType::Integer},
    {107,   4, 16, Reading::Temperature, u"AVR1 Temp",          u"\u00b0C", u"degrees Celsius", "avr1_temp",       ValueType::Integer},
    {111,   4, 17, Reading::Temperature, u"AVR2 Temp",          u"\u00b0C", u"degrees Celsius", "avr2_temp",       ValueType::Integer},
    {115,   4, 18, Reading::Temperature, u"COMM Box Temp",      u"\u00b0C", u"degrees Celsius", "comm_box_temp",   ValueType::Integer},
    {119,   4, 19, Reading::Temperature, u"VREG Box Temp",      u"\u00b0C", u"degrees Celsius", "vreg_box_temp",   ValueType::Integer},
}};
// clang-format on

// The one further slot, Text3: the UTC time of the GPS week and seconds, set right after them.
inline constexpr std::u16string_view kTimeLabel = u"UTC time";
inline constexpr std::string_view kTimeKey = "utc";

// The housekeeping block starts here; the placeholder covers 28 characters, so the last
// temperature's last character (position 122) is not looked at.
inline constexpr std::size_t kHousekeepingFirst = 94;
inline constexpr std::u16string_view kHousekeepingPlaceholder = u"BBBBBBBBBBBBBBBBBBBBBBBBBBBB";

// Exactly 122 characters with a capital "F" first. Inline: every keystroke asks it.
[[nodiscard]] inline bool isBeaconFrame(std::u16string_view text)
{
    return text.size() == kFrameLength && text.front() == kFrameMarker;
}
// The same for a line of ASCII bytes, each byte one character.
[[nodiscard]] inline bool isBeaconFrame(std::string_view ascii)
{
    return ascii.size() == kFrameLength && ascii.front() == static_cast<char>(kFrameMarker);
}

// Positions 94 to 121 hold 28 capital "B"; false for a text shorter than that.
[[nodiscard]] bool hasPlaceholderHousekeeping(std::u16string_view frame);
[[nodiscard]] bool hasPlaceholderHousekeeping(std::string_view asciiFrame);

}  // namespace orvella
