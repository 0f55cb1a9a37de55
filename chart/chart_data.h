#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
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

    // Takes a sample the selection takes, of its chosen quantities.
    void add(const Sample& sample);

    // By the satellite's name, in name order.
    [[nodiscard]] const std::map<std::string, TelemetrySeries>& satellites() const { return m_series; }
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
};

}  // namespace orvella::chart
