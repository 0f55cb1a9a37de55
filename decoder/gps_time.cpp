/*
 * Turns week and seconds texts into a GPS instant, and an instant into regional text. The text
 * overloads parse first and pass the instant to the one that formats, so a failed parse formats
 * nothing.
 */
#include "decoder/gps_time.h"

#include "decoder/text_number.h"

namespace orvella {

using namespace std::chrono;
static_assert(gpsInstant(1620, 345678) == GpsInstant{980121678s});
static_assert(gpsCalendar(*gpsInstant(1620, 345678)) == sys_days{2011y / January / 27} + 78s);
// 3550 x 604800 + 443647 is 2147483647, the largest 32-bit total: one second more overflows the
// addition, and week 3551 already overflows the multiplication.
static_assert(gpsCalendar(*gpsInstant(3550, 443647)) == sys_days{2048y / January / 24} + 3h + 14min + 7s);
static_assert(!gpsInstant(3550, 443648));
static_assert(!gpsInstant(3551, 0));

std::optional<GpsInstant> gpsInstant(std::u16string_view weekText, std::u16string_view secondsText)
{
    return readGpsTime(weekText, secondsText).instant;
}

void GpsTime(GpsInstant instant, const RegionalFormat& format, std::u16string& out)
{
    constexpr std::u16string_view suffix = u" UTC";
    // appendDateTime adds to what is there, so the old text has to go first.
    out.clear();
    format.appendDateTime(out, gpsCalendar(instant));
    out += suffix;
}

bool GpsTime(std::u16string_view weekText, std::u16string_view secondsText, const RegionalFormat& format,
             std::u16string& out)
{
    const auto instant = gpsInstant(weekText, secondsText);
    if (!instant)
        return false;
    GpsTime(*instant, format, out);
    return true;
}

std::optional<std::u16string> GpsTime(std::u16string_view weekText, std::u16string_view secondsText,
                                      const RegionalFormat& format)
{
    std::u16string text;
    if (!GpsTime(weekText, secondsText, format, text))
        return std::nullopt;
    return text;
}

}  // namespace orvella
