#include "decoder/beacon_decoder.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "decoder/text_number.h"
#include "decoder/voltage_texts.h"

namespace orvella {
namespace {

constexpr std::u16string_view kSatellitePrefix = u"ORVE";
constexpr std::u16string_view kTimeSuffix = u" UTC";
constexpr std::size_t kWeekField = 4;
static_assert(kFields[kWeekField].reading == Reading::GpsWeek && kFields[5].reading == Reading::GpsSeconds);

// The slots of a run: a window's through its four operations, or slots in memory, written
// directly. One rule text below serves both; only these few operations differ.
class WindowSlots {
public:
    WindowSlots(BeaconDisplay& display, std::u16string& timeText) : m_display(display), m_timeText(timeText)
    {
    }
    void set(int slot, std::u16string_view text) { m_display.setText1(slot, text); }
    std::u16string_view get(int slot) { return m_display.text1(slot); }
    // The time text, into the time box.
    void setTime(GpsInstant instant, const RegionalFormat& format)
    {
        GpsTime(instant, format, m_timeText);
        m_display.setText3(m_timeText);
    }
    // A decimal integer's text.
    void setDecimal(int slot, std::int32_t value) { set(slot, toDecimalText(value).view()); }
    void setEntry(int slot, const VoltageTexts::Entry& entry) { set(slot, {entry.chars.data(), entry.size}); }

private:
    BeaconDisplay& m_display;
    std::u16string& m_timeText;
};

class MemorySlots {
public:
    MemorySlots(MemoryDisplay& display, std::u16string& timeText) : m_display(display), m_timeText(timeText)
    {
    }
    // `slot` is a constant of kFields: no range check.
    void set(int slot, std::u16string_view text)
    {
        MemoryDisplay::Slot& s = m_display.fields[static_cast<std::size_t>(slot)];
        s.assign(text);
        s.set = true;
    }
    // A field of a line of ASCII bytes, widened straight into the slot.
    void set(int slot, std::string_view ascii)
    {
        MemoryDisplay::Slot& s = m_display.fields[static_cast<std::size_t>(slot)];
        widenShort(s.room(), ascii.data(), ascii.size());
        s.settle(ascii.size());
        s.set = true;
    }
    std::u16string_view get(int slot) const
    {
        return m_display.fields[static_cast<std::size_t>(slot)].text();
    }
    // Built straight into the time slot where the format can write it there.
    void setTime(GpsInstant instant, const RegionalFormat& format)
    {
        if (!m_display.keepsTime)
            return;
        MemoryDisplay::Slot& slot = m_display.time;
        char16_t* const room = slot.room();
        constexpr std::size_t suffix = kTimeSuffix.size();
        if (const auto size =
                format.putDateTime(room, MemoryDisplay::Slot::kRoom - suffix, gpsCalendar(instant));
            size && *size <= MemoryDisplay::Slot::kRoom - suffix) {
            kTimeSuffix.copy(room + *size, suffix);
            slot.settle(*size + suffix);
        } else {
            GpsTime(instant, format, m_timeText);
            slot.assign(m_timeText);
        }
        slot.set = true;
    }
    // Written straight into the slot: at most 11 characters.
    void setDecimal(int slot, std::int32_t value)
    {
        MemoryDisplay::Slot& s = m_display.fields[static_cast<std::size_t>(slot)];
        s.settle(static_cast<std::size_t>(putDecimal(s.room(), value) - s.room()));
        s.set = true;
    }

    // A voltage's text from the table, copied whole as one block of 32 bytes.
    void setEntry(int slot, const VoltageTexts::Entry& entry)
    {
        MemoryDisplay::Slot& s = m_display.fields[static_cast<std::size_t>(slot)];
        std::memcpy(s.room(), &entry, sizeof entry);
        s.settle(entry.size);
        s.set = true;
    }

private:
    MemoryDisplay& m_display;
    std::u16string& m_timeText;
};
static_assert(sizeof(VoltageTexts::Entry) <= MemoryDisplay::Slot::kRoom * sizeof(char16_t));
static_assert(MemoryDisplay::Slot::kRoom >= 11, "a 32-bit integer's text fits a slot's room");
static_assert(
    [] {
        for (const Field& field : kFields)
            if (field.length > 16)
                return false;
        return true;
    }(),
    "widenShort takes every field of a line of bytes");

// The general rendering of a voltage the table does not hold; apart, so that its number text
// takes no room in the frame of every run.
template <typename Slots>
[[gnu::noinline]] void setVolts(Slots& slots, int slot, double volts, const RegionalFormat& format)
{
    slots.set(slot, formatTwoDecimals(volts, format.decimalSeparator()).view());
}

// What a run needs besides the slots.
struct Run {
    const RegionalFormat& format;
    VoltageTexts& voltageTexts;
    BeaconValues& values;
    const VoltageTexts* table = nullptr;  // for the run's separator, from the first voltage on
};

// Sets the slot of the field kFields[I] of a beacon frame `line` (UTF-16, or ASCII bytes each
// one character), and Text3 after the GPS seconds; false where the run stops, values.fieldsSet
// then counting the slots set. One instance per field, so that its reading, position and slot
// are constants.
template <std::size_t I, typename Slots, typename Char>
bool decodeField(std::basic_string_view<Char> line, Slots& slots, Run& run)
{
    constexpr Field field = kFields[I];
    static_assert(field.first + field.length - 1 <= kFrameLength);
    // Within a frame of kFrameLength characters: no range check.
    const std::basic_string_view<Char> chars{line.data() + (field.first - 1), field.length};
    BeaconValues& values = run.values;

    if constexpr (field.first == kHousekeepingFirst) {
        if (hasPlaceholderHousekeeping(line)) {
            values.outcome = Outcome::NoHousekeeping;
            values.fieldsSet = I;
            return false;  // no values: the housekeeping boxes keep what they show
        }
    }
    if constexpr (field.reading == Reading::Prefixed) {
        std::array<char16_t, kSatellitePrefix.size() + field.length> text{};
        kSatellitePrefix.copy(text.data(), kSatellitePrefix.size());
        for (std::size_t i = 0; i < field.length; ++i)  // a byte of ASCII is its character
            text[kSatellitePrefix.size() + i] = static_cast<char16_t>(chars[i]);
        slots.set(field.slot, {text.data(), text.size()});
    } else if constexpr (field.reading == Reading::AsIs || field.reading == Reading::GpsWeek) {
        slots.set(field.slot, chars);
    } else if constexpr (field.reading == Reading::GpsSeconds) {
        slots.set(field.slot, chars);
        // The time comes from what the week and seconds boxes hold now, not from the line.
        const std::u16string_view week = slots.get(kFields[kWeekField].slot);
        const std::u16string_view seconds = slots.get(field.slot);
        const GpsReading reading = readGpsTime(week, seconds);
        values.fields[kWeekField] = {reading.week.has_value(), false, reading.week.value_or(0), 0.0};
        values.fields[I] = {reading.seconds.has_value(), false, 0, reading.seconds.value_or(0.0)};
        if (!reading.instant) {
            values.fieldsSet = I + 1;  // the seconds were set, the time not
            return false;
        }
        slots.setTime(*reading.instant, run.format);
        values.timeSet = true;
        values.instant = *reading.instant;
    } else if constexpr (field.reading == Reading::Flag) {
        const auto on = parseFlag(chars);
        if (!on) {
            values.fieldsSet = I;
            return false;
        }
        slots.set(field.slot, *on ? std::u16string_view(u"ON") : std::u16string_view(u"OFF"));
        values.fields[I] = {true, *on, 0, 0.0};
    } else if constexpr (field.reading == Reading::Voltage) {
        const auto count = parseFixedWidth<std::int16_t, field.length>(chars);
        std::int32_t product = 0;
        if (!count || __builtin_mul_overflow(std::int32_t{*count}, field.scale.multiplier, &product)) {
            values.fieldsSet = I;
            return false;
        }
        const double volts = static_cast<double>(product) / field.scale.divisor;
        constexpr std::size_t scale = voltageScaleIndex(field.scale);
        if (!run.table)
            run.table = &run.voltageTexts.forSeparator(run.format.decimalSeparator());
        // Three characters hold -99 to 999, whose texts the table renders as setVolts does.
        if (const VoltageTexts::Entry* entry = run.table->entryOf(scale, *count))
            slots.setEntry(field.slot, *entry);
        else
            setVolts(slots, field.slot, volts, run.format);
        values.fields[I] = {true, false, *count, volts};
    } else {
        static_assert(field.reading == Reading::Temperature);
        const auto degrees = parseFixedWidth<std::int16_t, field.length>(chars);
        if (!degrees) {
            values.fieldsSet = I;
            return false;
        }
        slots.setDecimal(field.slot, *degrees);
        values.fields[I] = {true, false, *degrees, 0.0};
    }
    return true;
}

// The fields in frame order, each run only if every earlier one went on.
template <typename Slots, typename Char, std::size_t... I>
void decodeFields(std::basic_string_view<Char> line, Slots& slots, Run& run, std::index_sequence<I...>)
{
    if ((decodeField<I>(line, slots, run) && ...)) {
        run.values.outcome = Outcome::Full;
        run.values.fieldsSet = sizeof...(I);
    }
}

// `line`: a beacon frame. Not inlined, so that a text that is no frame costs only its test.
template <typename Slots, typename Char>
[[gnu::noinline]] void decode(std::basic_string_view<Char> line, Slots slots, Run run) noexcept
{
    run.values.outcome = Outcome::Stopped;  // until the run gets to its end
    try {
        decodeFields(line, slots, run, std::make_index_sequence<kFields.size()>{});
    } catch (...) {
        // Out of memory, or a display that throws: the run stops like any other failure.
    }
}

[[gnu::noinline]] void decodeWindow(BeaconDisplay& display, Run run, std::u16string& timeText) noexcept
{
    std::u16string_view line;
    try {
        line = display.text2();
    } catch (...) {
        return;  // a display that throws: nothing is set
    }
    if (isBeaconFrame(line))
        decode<WindowSlots, char16_t>(line, WindowSlots{display, timeText}, run);
}

}  // namespace

void BeaconDecoder::run(BeaconValues& values) noexcept
{
    values.outcome = Outcome::NotAFrame;
    values.fieldsSet = 0;
    values.timeSet = false;
    if (!m_memory) {
        decodeWindow(*m_display, {m_format, m_voltageTexts, values}, m_timeText);
        return;
    }
    // Most texts are no frame (every keystroke while typing): nothing more is set up for them.
    if (isBeaconFrame(m_memory->input))
        decode<MemorySlots, char16_t>(m_memory->input, MemorySlots{*m_memory, m_timeText},
                                      {m_format, m_voltageTexts, values});
}

void BeaconDecoder::runAscii(std::string_view line, BeaconValues& values) noexcept
{
    values.outcome = Outcome::NotAFrame;
    values.fieldsSet = 0;
    values.timeSet = false;
    if (m_memory && isBeaconFrame(line))
        decode<MemorySlots, char>(line, MemorySlots{*m_memory, m_timeText},
                                  {m_format, m_voltageTexts, values});
}

}  // namespace orvella
