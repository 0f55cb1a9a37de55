#include "beacon_decoder.h"

#include <cstdint>

#include "text_number.h"

namespace orvella {
namespace {

constexpr std::u16string_view kSatellitePrefix = u"ORVE";

// Sets Text1(field.slot), and Text3 after the GPS seconds; false where the run stops.
bool decodeField(const Field& field, std::u16string_view chars, BeaconDisplay& display,
                 const RegionalFormat& format)
{
    switch (field.reading) {
    case Reading::Prefixed: {
        std::u16string text{kSatellitePrefix};
        text += chars;
        display.setText1(field.slot, text);
        return true;
    }
    case Reading::AsIs:
    case Reading::GpsWeek:
        display.setText1(field.slot, chars);
        return true;
    case Reading::GpsSeconds: {
        display.setText1(field.slot, chars);
        // The time comes from what the week and seconds boxes hold now, not from the line.
        const std::u16string week = display.text1(kFields[4].slot);
        const std::u16string seconds = display.text1(field.slot);
        const auto time = GpsTime(week, seconds, format);
        if (!time)
            return false;
        display.setText3(*time);
        return true;
    }
    case Reading::Flag: {
        const auto on = parseFlag(chars);
        if (!on)
            return false;
        display.setText1(field.slot, *on ? u"ON" : u"OFF");
        return true;
    }
    case Reading::Voltage: {
        const auto count = parseInt16(chars);
        std::int32_t product = 0;
        if (!count || __builtin_mul_overflow(std::int32_t{*count}, field.scale.multiplier, &product))
            return false;
        const double volts = static_cast<double>(product) / field.scale.divisor;
        display.setText1(field.slot, formatTwoDecimals(volts, format.decimalSeparator()));
        return true;
    }
    case Reading::Temperature: {
        const auto degrees = parseInt16(chars);
        if (!degrees)
            return false;
        display.setText1(field.slot, toDecimalText(*degrees));
        return true;
    }
    }
    return false;
}

static_assert(kFields[4].reading == Reading::GpsWeek && kFields[5].reading == Reading::GpsSeconds);

}  // namespace

void BeaconDecoder::run() noexcept
{
    try {
        const std::u16string_view line = m_display.text2();
        if (!isBeaconFrame(line))
            return;
        for (const Field& field : kFields) {
            if (field.first == kHousekeepingFirst && hasPlaceholderHousekeeping(line))
                return;
            if (!decodeField(field, substring(line, field.first, field.length), m_display, m_format))
                return;
        }
    } catch (...) {
        // Out of memory, or a display that throws: the run stops like any other failure.
    }
}

}  // namespace orvella
