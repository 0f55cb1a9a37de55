#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <ratio>
#include <span>
#include <string_view>
#include <vector>

#include "timescale/clocks.h"

namespace orvella::timescale {

// GPS time minus UTC: from the system's leap-seconds.list (tzdata) when it is there, else a
// built-in table.
class LeapSeconds {
public:
    // From the UTC instant `utc` on, GPS time is `offset` ahead of UTC.
    struct Entry {
        UtcInstant utc;
        std::chrono::seconds offset;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The system's file, read once (thread-safe); the built-in table where it is missing or
    // is not a leap-seconds list.
    [[nodiscard]] static const LeapSeconds& system();
    // The leap seconds known when this program was written (up to 2017-01-01, GPS 18 s ahead).
    [[nodiscard]] static LeapSeconds builtIn();
    // A leap-seconds.list text; nullopt when it is not one (no entries, a time that does not
    // increase, a step other than one second up or down: a negative leap second skips 23:59:59).
    // Its expiry date is not looked at: after it only later leap seconds are unknown, and the
    // last offset holds.
    [[nodiscard]] static std::optional<LeapSeconds> parse(std::string_view text);
    // The file's entries; the built-in table when it cannot be read, is larger than 1 MiB (a
    // list is a few kilobytes) or is not a list.
    [[nodiscard]] static LeapSeconds fromFile(const std::filesystem::path& file);

    // GPS − UTC at an instant counted in GPS time (the window's instant, no leap seconds);
    // 0 s before 1980-01-06. In an inserted second (23:59:60) the new offset already holds.
    [[nodiscard]] std::chrono::seconds offsetAt(GpsInstant gps) const;
    // The true UTC of a GPS instant: the one conversion between the two scales. An inserted
    // second has no UTC instant: it gives the last instant before it (23:59:59 and its last
    // tick), as std::chrono::utc_clock::to_sys does.
    template <class D>
    requires std::ratio_less_equal_v<typename D::period, std::ratio<1>>
    [[nodiscard]] UtcTimePoint<D> utcOf(GpsTimePoint<D> gps) const
    {
        const Lookup at = lookup(std::chrono::floor<std::chrono::seconds>(gps));
        if (at.inserted)
            return UtcTimePoint<D>{at.nextUtc} - D{1};
        return UtcTimePoint<D>{gps.time_since_epoch() + kGpsEpochSinceUnix} - at.offset;
    }

    // The entries from the GPS epoch on (offset 0 at 1980-01-06), in time order.
    [[nodiscard]] std::span<const Entry> entries() const { return m_entries; }

private:
    struct Lookup {
        std::chrono::seconds offset;
        bool inserted;       // `gps` is an inserted leap second
        UtcInstant nextUtc;  // where inserted: the UTC midnight after it
    };
    // Where the two counts start: GPS time was set equal to UTC at its epoch.
    static constexpr std::chrono::seconds kGpsEpochSinceUnix = kGpsEpoch.time_since_epoch();
    explicit LeapSeconds(std::vector<Entry> entries) : m_entries(std::move(entries)) {}
    [[nodiscard]] Lookup lookup(GpsInstant gps) const;

    std::vector<Entry> m_entries;
};

// Compile-time proof that only a GPS instant has a true UTC.
template <class Time>
concept HasTrueUtc = requires(const LeapSeconds& table, Time time)
{
    table.utcOf(time);
};
static_assert(HasTrueUtc<GpsInstant> && HasTrueUtc<GpsTimePoint<std::chrono::nanoseconds>>);
static_assert(!HasTrueUtc<UtcInstant> && !HasTrueUtc<std::chrono::sys_seconds>);

}  // namespace orvella::timescale
