#pragma once

#include <string>
#include <string_view>

#include "decoder/beacon_display.h"
#include "decoder/beacon_frame.h"
#include "decoder/beacon_values.h"
#include "decoder/gps_time.h"
#include "decoder/memory_display.h"
#include "decoder/regional_format.h"
#include "decoder/voltage_texts.h"

namespace orvella {

// Decodes the text of Text2 into Text1(0..19) and Text3, once per change of Text2.
class BeaconDecoder {
public:
    // A window's display, reached through its four operations.
    BeaconDecoder(BeaconDisplay& display, const RegionalFormat& format)
        : m_display(&display), m_format(format)
    {
        m_timeText.reserve(48);  // the longest regional forms
    }
    // Slots in memory, which the same rules write directly, short texts in place: the decoder
    // of logs, where the four operations' calls and copies would cost as much as the rules.
    BeaconDecoder(MemoryDisplay& display, const RegionalFormat& format) : m_memory(&display), m_format(format)
    {
        m_timeText.reserve(48);
    }

    // Sets nothing unless Text2 holds a beacon frame. Sets each slot as soon as its value is
    // known; a field that holds no number, or an overflow, stops the run there, with the
    // earlier slots set and the rest keeping their texts. Never throws.
    void run() noexcept { run(m_values); }
    // The same, with what the run found written to `values` (values() then keeps the last
    // run's of the other form).
    void run(BeaconValues& values) noexcept;

    // The same for slots in memory and a line given as ASCII bytes, each byte one character,
    // instead of Text2: a caller that holds the bytes saves widening them. Every byte must be
    // below 0x80. With a window's display it sets nothing.
    void runAscii(std::string_view line, BeaconValues& values) noexcept;

    // What the last run found: its outcome, how far it got, and the numbers behind the texts
    // it set (the values of slots it did not set are left from earlier runs).
    [[nodiscard]] const BeaconValues& values() const noexcept { return m_values; }

private:
    BeaconDisplay* m_display = nullptr;  // exactly one of the two is set
    MemoryDisplay* m_memory = nullptr;
    const RegionalFormat& m_format;
    std::u16string m_timeText;  // storage for the time text, overwritten by every run
    BeaconValues m_values;
    VoltageTexts m_voltageTexts;
};

}  // namespace orvella
