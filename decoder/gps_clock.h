#pragma once

#include <chrono>

namespace orvella {

inline constexpr std::chrono::sys_days kGpsEpoch{std::chrono::year{1980} / std::chrono::January / 6};

// GPS time: the seconds counted from the GPS epoch, 1980-01-06 00:00:00, without leap seconds,
// as a frame's week and seconds count them. A clock of its own, so that a GPS instant is never
// taken for a UTC one: timescale/clocks.h has the UTC clock, and timescale::LeapSeconds turns
// the one into the other. Like std::chrono::local_t it has no now(): nothing here reads the
// time of day.
struct GpsClock {
    using duration = std::chrono::seconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<GpsClock, duration>;
    static constexpr bool is_steady = false;
};

template <class Duration>
using GpsTimePoint = std::chrono::time_point<GpsClock, Duration>;
using GpsInstant = GpsTimePoint<std::chrono::seconds>;

// The date and time that counts a GPS instant's seconds from the epoch's midnight as a calendar
// does, leap seconds left out: the window's text of the instant, which is GPS time (18 s ahead
// of UTC since 2017), not its UTC. Only for showing it.
template <class Duration>
[[nodiscard]] constexpr std::chrono::sys_time<Duration> gpsCalendar(GpsTimePoint<Duration> gps)
{
    return std::chrono::sys_time<Duration>{kGpsEpoch} + gps.time_since_epoch();
}

}  // namespace orvella
