#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "beacon_decoder.h"
#include "memory_display.h"

namespace orvella::cli {

enum class Outcome { Full, NoHousekeeping, Stopped, NotAFrame };

[[nodiscard]] std::string_view outcomeName(Outcome outcome);

// The decoded values in the decoder's order, each a field box (slot 0 to 19) or the time box.
struct ReportField {
    std::string_view key;
    int slot;  // kTimeSlot for the UTC time
};
inline constexpr int kTimeSlot = -1;
inline constexpr std::array<ReportField, kSlotCount + 1> kReportFields{{
    {"satellite", 0},
    {"mode", 1},
    {"crosslink", 2},
    {"thruster", 3},
    {"gps_week", 4},
    {"gps_seconds", 5},
    {"utc", kTimeSlot},
    {"x", 6},
    {"y", 7},
    {"z", 8},
    {"dr_x", 9},
    {"dr_y", 10},
    {"dr_z", 11},
    {"battery_voltage", 12},
    {"bus_5v_voltage", 13},
    {"bus_12v_voltage", 14},
    {"battery_temp", 15},
    {"avr1_temp", 16},
    {"avr2_temp", 17},
    {"comm_box_temp", 18},
    {"vreg_box_temp", 19},
}};

// The raw count's key behind a voltage's, or empty.
[[nodiscard]] constexpr std::string_view countKey(int slot)
{
    switch (slot) {
    case 12:
        return "battery_count";
    case 13:
        return "bus_5v_count";
    case 14:
        return "bus_12v_count";
    default:
        return {};
    }
}

// One decoded line: which values were set, in order, and what they are.
struct LineReport {
    Outcome outcome = Outcome::NotAFrame;
    std::size_t fieldsSet = 0;  // kReportFields[0 .. fieldsSet) were set
    std::chrono::sys_seconds instant{};
};

// Decodes each line on its own, against a fresh, empty slot set; "." as decimal separator
// and the ISO date form.
class LineDecoder {
public:
    LineDecoder() = default;
    LineDecoder(const LineDecoder&) = delete;
    LineDecoder& operator=(const LineDecoder&) = delete;

    // A line in UTF-8; a line that is not valid UTF-8 is not a frame.
    [[nodiscard]] LineReport decodeUtf8(std::string_view line);

    // What the window would show for the field, after decode(); empty where it was not set.
    [[nodiscard]] std::u16string_view text(int slot) const { return this->slot(slot).text(); }
    // How many characters from text(slot).data() can be read: at least its length.
    [[nodiscard]] std::size_t readable(int slot) const
    {
        const MemoryDisplay::Slot& s = this->slot(slot);
        return s.isShort() ? MemoryDisplay::Slot::kShortCapacity : s.text().size();
    }
    // The voltage's raw count, for a voltage that was set.
    [[nodiscard]] std::optional<std::int16_t> count(int slot) const;

private:
    LineReport decodeInput();
    [[nodiscard]] const MemoryDisplay::Slot& slot(int slot) const
    {
        return slot == kTimeSlot ? m_display.time : m_display.fields.at(static_cast<std::size_t>(slot));
    }

    // The ISO form, keeping the instant for the output's own form of it.
    class RecordingFormat final : public RegionalFormat {
    public:
        [[nodiscard]] std::u16string_view decimalSeparator() const override { return u"."; }
        void appendDateTime(std::u16string& out, std::chrono::sys_seconds instant) const override
        {
            last = instant;
            m_iso.appendDateTime(out, instant);
        }
        mutable std::chrono::sys_seconds last{};

    private:
        IsoFormat m_iso;
    };

    MemoryDisplay m_display;
    RecordingFormat m_format;
    BeaconDecoder m_decoder{m_display, m_format};
};

}  // namespace orvella::cli
