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

struct Field {
    std::size_t first;   // 1-based position in the line
    std::size_t length;  // in UTF-16 characters
    int slot;            // the field box Text1(slot)
    Reading reading;
    VoltageScale scale{};  // Voltage fields only
};

inline constexpr std::size_t kFrameLength = 122;
inline constexpr char16_t kFrameMarker = u'F';
inline constexpr int kSlotCount = 20;

inline constexpr VoltageScale kBatteryScale{175540, 4456448.0};  // battery and 12 V bus
inline constexpr VoltageScale kBus5vScale{110040, 6553600.0};

// In frame order; the decoder fills the slots in this order.
inline constexpr std::array<Field, kSlotCount> kFields{{
    {2, 1, 0, Reading::Prefixed},
    {3, 1, 1, Reading::AsIs},
    {4, 1, 2, Reading::Flag},
    {5, 1, 3, Reading::Flag},
    {6, 4, 4, Reading::GpsWeek},
    {10, 12, 5, Reading::GpsSeconds},
    {22, 12, 6, Reading::AsIs},
    {34, 12, 7, Reading::AsIs},
    {46, 12, 8, Reading::AsIs},
    {58, 12, 9, Reading::AsIs},
    {70, 12, 10, Reading::AsIs},
    {82, 12, 11, Reading::AsIs},
    {94, 3, 12, Reading::Voltage, kBatteryScale},
    {97, 3, 13, Reading::Voltage, kBus5vScale},
    {100, 3, 14, Reading::Voltage, kBatteryScale},
    {103, 4, 15, Reading::Temperature},
    {107, 4, 16, Reading::Temperature},
    {111, 4, 17, Reading::Temperature},
    {115, 4, 18, Reading::Temperature},
    {119, 4, 19, Reading::Temperature},
}};

// The housekeeping block starts here; the placeholder covers 28 characters, so the last
// temperature's last character (position 122) is not looked at.
inline constexpr std::size_t kHousekeepingFirst = 94;
inline constexpr std::u16string_view kHousekeepingPlaceholder = u"BBBBBBBBBBBBBBBBBBBBBBBBBBBB";

// Exactly 122 characters with a capital "F" first.
[[nodiscard]] bool isBeaconFrame(std::u16string_view text);

// Positions 94 to 121 hold 28 capital "B"; false for a text shorter than that.
[[nodiscard]] bool hasPlaceholderHousekeeping(std::u16string_view frame);

}  // namespace orvella
