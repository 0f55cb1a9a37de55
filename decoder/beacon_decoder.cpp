#include "beacon_decoder.h"

#include <array>
#include <cstdint>
#include <utility>

#include "text_number.h"
#include "voltage_texts.h"

namespace orvella {
namespace {

constexpr std::u16string_view kSatellitePrefix = u"ORVE";
constexpr std::size_t kWeekField = 4;
static_assert(kFields[kWeekField].reading == Reading::GpsWeek && kFields[5].reading == Reading::GpsSeconds);

// Sets the slot of the field kFields[I] of a beacon frame `line`, and Text3 after the GPS
// seconds; false where the run stops, values.fieldsSet then counting the slots set. One
// instance per field, so that its reading, position and slot are constants.
template <std::size_t I>
bool decodeField(std::u16string_view line, BeaconDisplay& display, const RegionalFormat& format,
                 std::u16string& timeText, VoltageTexts& voltageTexts, BeaconValues& values)
{
    constexpr Field field = kFields[I];
    static_assert(field.first + field.length - 1 <= kFrameLength);
    const std::u16string_view chars = line.substr(field.first - 1, field.length);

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
        chars.copy(text.data() + kSatellitePrefix.size(), field.length);
        display.setText1(field.slot, {text.data(), text.size()});
    } else if constexpr (field.reading == Reading::AsIs || field.reading == Reading::GpsWeek) {
        display.setText1(field.slot, chars);
    } else if constexpr (field.reading == Reading::GpsSeconds) {
        display.setText1(field.slot, chars);
        // The time comes from what the week and seconds boxes hold now, not from the line.
        const std::u16string_view week = display.text1(kFields[kWeekField].slot);
        const std::u16string_view seconds = display.text1(field.slot);
        const GpsReading reading = readGpsTime(week, seconds);
        values.fields[kWeekField] = {reading.week.has_value(), false, reading.week.value_or(0), 0.0};
        values.fields[I] = {reading.seconds.has_value(), false, 0, reading.seconds.value_or(0.0)};
        if (!reading.instant) {
            values.fieldsSet = I + 1;  // the seconds were set, the time not
            return false;
        }
        GpsTime(*reading.instant, format, timeText);
        display.setText3(timeText);
        values.timeSet = true;
        values.instant = *reading.instant;
    } else if constexpr (field.reading == Reading::Flag) {
        const auto on = parseFlag(chars);
        if (!on) {
            values.fieldsSet = I;
            return false;
        }
        display.setText1(field.slot, *on ? u"ON" : u"OFF");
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
        const std::u16string_view separator = format.decimalSeparator();
        // Three characters hold -99 to 999, whose texts the table renders as the line below does.
        if (const auto text = voltageTexts.text(scale, *count, separator))
            display.setText1(field.slot, *text);
        else
            display.setText1(field.slot, formatTwoDecimals(volts, separator).view());
        values.fields[I] = {true, false, *count, volts};
    } else {
        static_assert(field.reading == Reading::Temperature);
        const auto degrees = parseFixedWidth<std::int16_t, field.length>(chars);
        if (!degrees) {
            values.fieldsSet = I;
            return false;
        }
        display.setText1(field.slot, toDecimalText(*degrees).view());
        values.fields[I] = {true, false, *degrees, 0.0};
    }
    return true;
}

// The fields in frame order, each run only if every earlier one went on.
template <std::size_t... I>
void decodeFields(std::u16string_view line, BeaconDisplay& display, const RegionalFormat& format,
                  std::u16string& timeText, VoltageTexts& voltageTexts, BeaconValues& values,
                  std::index_sequence<I...>)
{
    if ((decodeField<I>(line, display, format, timeText, voltageTexts, values) && ...)) {
        values.outcome = Outcome::Full;
        values.fieldsSet = sizeof...(I);
    }
}

}  // namespace

void BeaconDecoder::run(BeaconValues& values) noexcept
{
    values.outcome = Outcome::NotAFrame;
    values.fieldsSet = 0;
    values.timeSet = false;
    try {
        const std::u16string_view line = m_display.text2();
        if (!isBeaconFrame(line))
            return;
        values.outcome = Outcome::Stopped;  // until the run gets to its end
        decodeFields(line, m_display, m_format, m_timeText, m_voltageTexts, values,
                     std::make_index_sequence<kFields.size()>{});
    } catch (...) {
        // Out of memory, or a display that throws: the run stops like any other failure.
    }
}

}  // namespace orvella
