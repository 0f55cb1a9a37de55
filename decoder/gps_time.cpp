#include "gps_time.h"

#include "text_number.h"

namespace orvella {

using namespace std::chrono;
static_assert(gpsInstant(1620, 345678) == sys_days{2011y / January / 27} + 78s);
static_assert(gpsInstant(3550, 443647) == sys_days{2048y / January / 24} + 3h + 14min + 7s);
static_assert(!gpsInstant(3550, 443648));
static_assert(!gpsInstant(3551, 0));

std::optional<std::chrono::sys_seconds> gpsInstant(std::u16string_view weekText,
                                                   std::u16string_view secondsText)
{
    const std::optional<double> seconds = parseLeadingNumber(secondsText);
    if (!seconds)
        return std::nullopt;
    const std::optional<std::int32_t> week = parseInt32(weekText);
    if (!week)
        return std::nullopt;
    const std::optional<std::int32_t> rounded = roundHalfEven(*seconds);
    if (!rounded)
        return std::nullopt;
    return gpsInstant(*week, *rounded);
}

std::optional<std::u16string> GpsTime(std::u16string_view weekText, std::u16string_view secondsText,
                                      const RegionalFormat& format)
{
    const auto instant = gpsInstant(weekText, secondsText);
    if (!instant)
        return std::nullopt;
    constexpr std::u16string_view suffix = u" UTC";
    std::u16string text;
    text.reserve(40);  // the longest regional forms, without a second allocation
    format.appendDateTime(text, *instant);
    text += suffix;
    return text;
}

}  // namespace orvella
