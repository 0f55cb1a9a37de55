#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "chart/telemetry_series.h"

namespace orvella::limits {
class LimitSet;
}

namespace orvella::chart {

// What a chart is asked to take: a time range on its axis and a choice of satellites, taken
// by the archive's rule, and a choice of quantities.
struct Selection : archive::FrameRange {
    std::set<std::string> stations;  // in lower case; empty: all
    std::array<bool, kChannelCount> channels = [] {
        std::array<bool, kChannelCount> all{};
        all.fill(true);
        return all;
    }();
    [[nodiscard]] bool takes(const Sample& sample) const;
};

// The samples of a chart, one series per satellite, and the span its time axis covers.
class ChartData {
public:
    // With `limits`, each frame's charted values are checked against its satellite's limits.
    explicit ChartData(Selection selection = {}, const limits::LimitSet* limits = nullptr)
        : m_selection(std::move(selection)), m_limits(limits)
    {
    }

    // Takes a sample the selection takes, of its chosen quantities and chosen stations (by
    // its station's name in any case; none where the sample has no station). A beacon heard
    // again (by another station, or twice in the logs) is taken once, at its first reception
    // read.
    void add(const Sample& sample);

    // By the satellite's name, in name order.
    [[nodiscard]] const std::map<std::string, TelemetrySeries>& satellites() const { return m_series; }
    // Whether a satellite's samples are drawn: it is named by the selection, or it has at
    // least kFewShare of the frames of the satellite with the most. A name with fewer, among
    // many frames, comes of a bit error in the Satellite box ("ORVE~").
    static constexpr double kFewShare = 0.01;
    [[nodiscard]] bool drawn(const std::string& satellite) const;
    // The satellites not drawn and their frames, all told.
    struct Undrawn {
        std::vector<std::string> satellites;
        std::uint64_t frames = 0;
    };
    [[nodiscard]] Undrawn undrawn() const;
    // The beacons heard again and not taken.
    [[nodiscard]] std::uint64_t repeats() const { return m_repeats; }
    // Whether a beacon heard again is left out (the default). Off, nothing is kept of each
    // beacon: a single station's log has no beacon twice, and ten million beacons would take
    // some 130 MB.
    void setBeaconsOnce(bool once) { m_beaconsOnce = once; }
    // No sample with a value to draw.
    [[nodiscard]] bool empty() const;

    // The span the time axis covers: the bulk of the frames (from the one at 2 % to the one at
    // 98 %, by time), from the first to the last of those that lie within one bulk's width of
    // it, or a minute where the bulk is narrower. A frame further away (a bit error in its
    // week) lies outside; outside counts them.
    struct Axis {
        TimeSpan span;
        std::uint64_t outside = 0;
    };
    [[nodiscard]] Axis axis() const;

    // The gap that breaks a line: `gap` where given, else ten times the usual spacing of the
    // satellite's frames.
    [[nodiscard]] static double gapOf(const TelemetrySeries& series, std::optional<double> gap);

    [[nodiscard]] const Selection& selection() const { return m_selection; }
    [[nodiscard]] const limits::LimitSet* limits() const { return m_limits; }

    // The frames of a satellite with a charted value out of limits: with one in red, and
    // with one in yellow and none in red.
    struct OutOfLimits {
        std::uint64_t red = 0, yellow = 0;
    };
    [[nodiscard]] OutOfLimits outOfLimits(const std::string& satellite) const;

private:
    Selection m_selection;
    const limits::LimitSet* m_limits;
    std::map<std::string, OutOfLimits> m_outOfLimits;
    std::map<std::string, TelemetrySeries> m_series;
    // The beacons taken, by their hashes: open addressing, 0 for an empty slot.
    std::vector<std::uint64_t> m_beacons;
    std::size_t m_beaconCount = 0;
    std::uint64_t m_repeats = 0;
    bool m_beaconsOnce = true;
    [[nodiscard]] bool firstHearing(std::uint64_t beacon);
};

}  // namespace orvella::chart
