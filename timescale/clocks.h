#pragma once

#include <chrono>
#include <type_traits>

#include "decoder/gps_clock.h"

namespace orvella::timescale {

// The program's two time scales, each a clock of its own: GPS time (orvella::GpsClock, which
// the decoder counts a frame's instant in) and UTC. A GPS instant becomes a UTC one only
// through LeapSeconds::utcOf (timescale/leap_seconds.h), and either becomes a plain sys_time
// only where it is shown or stored: UtcClock::to_sys, and gpsCalendar for the window's text.

// UTC as a calendar counts it: seconds since 1970-01-01 00:00:00 UTC, every day 86400 of them,
// as sys_time and Unix time count. Unlike std::chrono::utc_clock it does not count the leap
// seconds: an inserted second (23:59:60) has no instant of its own. Like std::chrono::local_t
// it has no now().
struct UtcClock {
    using duration = std::chrono::seconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<UtcClock, duration>;
    static constexpr bool is_steady = false;

    template <class Duration>
    [[nodiscard]] static constexpr std::chrono::sys_time<Duration>
    to_sys(std::chrono::time_point<UtcClock, Duration> utc)
    {
        return std::chrono::sys_time<Duration>{utc.time_since_epoch()};
    }
    template <class Duration>
    [[nodiscard]] static constexpr std::chrono::time_point<UtcClock, Duration>
    from_sys(std::chrono::sys_time<Duration> sys)
    {
        return std::chrono::time_point<UtcClock, Duration>{sys.time_since_epoch()};
    }
};

template <class Duration>
using UtcTimePoint = std::chrono::time_point<UtcClock, Duration>;
using UtcInstant = UtcTimePoint<std::chrono::seconds>;

// Compile-time proof that neither scale is taken for the other, nor a plain sys_time for
// either: each has its own time_point type, and only the conversions above cross over.
template <class From, class To>
concept PassesFor = std::is_convertible_v<From, To>;
static_assert(!PassesFor<GpsInstant, UtcInstant> && !PassesFor<UtcInstant, GpsInstant>);
static_assert(!PassesFor<GpsTimePoint<std::chrono::nanoseconds>, UtcTimePoint<std::chrono::nanoseconds>> &&
              !PassesFor<UtcTimePoint<std::chrono::nanoseconds>, GpsTimePoint<std::chrono::nanoseconds>>);
static_assert(!PassesFor<std::chrono::sys_seconds, UtcInstant> &&
              !PassesFor<std::chrono::sys_seconds, GpsInstant>);
static_assert(!PassesFor<UtcInstant, std::chrono::sys_seconds> &&
              !PassesFor<GpsInstant, std::chrono::sys_seconds>);
// Within a scale a time converts to a finer one, as any std::chrono time does.
static_assert(PassesFor<UtcInstant, UtcTimePoint<std::chrono::nanoseconds>> &&
              PassesFor<GpsInstant, GpsTimePoint<std::chrono::nanoseconds>>);

template <class Time>
concept ShownAsUtc = requires(Time time)
{
    UtcClock::to_sys(time);
};
static_assert(ShownAsUtc<UtcTimePoint<std::chrono::nanoseconds>> &&
              !ShownAsUtc<GpsTimePoint<std::chrono::nanoseconds>> &&
              !ShownAsUtc<std::chrono::sys_time<std::chrono::nanoseconds>>);

}  // namespace orvella::timescale
