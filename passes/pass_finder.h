#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "decoder/beacon_values.h"
#include "limits/limits.h"

// Passes: the frames of each satellite at each station, grouped where they follow each other
// without a long gap, one record per pass. Streaming: it keeps two passes and a histogram for
// each satellite and station, never the frames.
namespace orvella::passes {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

// One frame, as the finder takes it.
struct Frame {
    std::string_view satellite, station;
    Instant time;
    Outcome outcome = Outcome::Full;
    const limits::Values* values = nullptr;  // by key, NaN where not set or null; nullptr: none
    const limits::States* states = nullptr;  // nullptr: no limits
    std::optional<double> elevation{};       // degrees, where the station's location is known
};

// No value of any key: NaN for each.
inline constexpr limits::Values kNoValues = [] {
    limits::Values values{};
    values.fill(limits::kNoLimit);
    return values;
}();

struct Pass {
    std::string satellite, station;
    Instant aos, los;  // the first frame's time and the last's
    std::uint64_t frames = 0;
    std::array<std::uint64_t, 4> outcomes{};                  // frames by Outcome
    limits::Values minimum = kNoValues, maximum = kNoValues;  // by key; NaN where no frame had the value
    std::array<std::uint8_t, limits::kKeyCount> states{};     // by key, a bit (1 << State) for each
                                                              // state out of limits that a frame reached
    std::optional<double> maxElevation;                       // degrees; nullopt where no frame had one

    [[nodiscard]] std::chrono::nanoseconds duration() const { return los - aos; }
    [[nodiscard]] std::uint64_t framesOf(Outcome outcome) const
    {
        return outcomes[static_cast<std::size_t>(outcome)];
    }
    [[nodiscard]] bool reached(std::size_t key, limits::State state) const
    {
        return (states[key] >> static_cast<unsigned>(state) & 1u) != 0;
    }
};

// Without a gap given, a pass ends where a frame follows the one before it by more than ten
// times the usual spacing (the median, of that satellite at that station, of the spacings before
// it, within a quarter octave), and never at a gap of a minute or less.
inline constexpr int kUsualSpacings = 10;
inline constexpr std::chrono::seconds kShortestGap{60};

class PassFinder {
public:
    using Sink = std::function<void(const Pass&)>;
    // `gap`: a pass ends at a longer gap than this (a negative one is 0); nullopt for the rule
    // above. Each pass goes to `sink` once it is closed.
    PassFinder(std::optional<std::chrono::nanoseconds> gap, Sink sink);

    // A frame joins the pass it falls within a gap of, in time or out of it: the latest pass of
    // its satellite and station, else the one before it, which is kept open while the latest has
    // a single frame (which may be a stray, a bit error in the week). A frame that falls within
    // a gap of neither starts a pass. A pass is closed once a pass after the next has started,
    // or the next has its second frame.
    void add(const Frame& frame);
    // Closes every pass that a frame at `now` would not join, for a live log.
    void closeBefore(Instant now);
    // Closes every pass, in the order of their satellite and station.
    void finish();

    // End of public API. Implementation details follow.

private:
    // Spacings in quarter octaves from 2^-12 s to 2^20 s.
    static constexpr int kSpacingBins = 128;
    struct Track {
        std::optional<Pass> latest, before;
        std::array<std::uint64_t, kSpacingBins> spacings{};
        std::uint64_t spacingCount = 0;
    };
    struct KeyLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            return std::pair<std::string_view, std::string_view>(a.first, a.second) <
                   std::pair<std::string_view, std::string_view>(b.first, b.second);
        }
    };

    [[nodiscard]] std::chrono::nanoseconds gapOf(const Track& track) const;
    // The spacing from `earlier` to `later`, where `later` comes after it.
    void countSpacing(Track& track, Instant earlier, Instant later);
    void close(std::optional<Pass>& pass);

    std::optional<std::chrono::nanoseconds> m_gap;
    Sink m_sink;
    std::map<std::pair<std::string, std::string>, Track, KeyLess> m_tracks;
};

}  // namespace orvella::passes
