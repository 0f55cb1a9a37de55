#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/beacon_frame.h"

namespace orvella::chart {

// The values a chart shows: the three voltages and the five temperatures, in frame order,
// each with the range a record's field can hold. A value outside it (an infinity, a NaN, or
// 1e308 in a JSON line) comes from no decoded frame and is left out as not a value.
struct Channel {
    const Field* field;
    bool volts;  // the volts panel, else the degrees panel
    double lowest;
    double highest;
};
// A temperature is a 16-bit integer; a voltage is a 16-bit count whose product with the
// multiplier stays in 32 bits, over the divisor.
[[nodiscard]] constexpr Channel channelOf(const Field& field)
{
    constexpr std::int64_t low16 = std::numeric_limits<std::int16_t>::min();
    constexpr std::int64_t high16 = std::numeric_limits<std::int16_t>::max();
    if (field.reading != Reading::Voltage)
        return {&field, false, static_cast<double>(low16), static_cast<double>(high16)};
    const std::int64_t m = field.scale.multiplier;  // positive: checked below
    // Division truncates toward zero: the counts of largest size whose products fit.
    const std::int64_t least = std::max(low16, std::int64_t{std::numeric_limits<std::int32_t>::min()} / m);
    const std::int64_t most = std::min(high16, std::int64_t{std::numeric_limits<std::int32_t>::max()} / m);
    return {&field, true, static_cast<double>(least * m) / field.scale.divisor,
            static_cast<double>(most * m) / field.scale.divisor};
}
inline constexpr std::size_t kChannelCount = 8;
inline constexpr std::array<Channel, kChannelCount> kChannels = [] {
    std::array<Channel, kChannelCount> channels{};
    std::size_t n = 0;
    for (const Field& field : kFields)
        if (field.reading == Reading::Voltage || field.reading == Reading::Temperature)
            channels[n++] = channelOf(field);
    return channels;
}();
static_assert([] {
    for (const Channel& channel : kChannels)
        if (channel.volts && !(channel.field->scale.multiplier > 0 && channel.field->scale.divisor > 0))
            return false;
    return true;
}());

// One frame's values at its time on the axis (true UTC, or the reception time); a channel
// without a value (no housekeeping, or a stop before it) leaves a gap.
struct Sample {
    double time = 0;           // seconds since 1970
    std::string satellite;     // the Satellite box's text, "ORVE2"; empty where the frame has none
    std::string station;       // the station that heard it; empty where none is known
    std::uint64_t beacon = 0;  // a hash of its beacon line (records::beaconOf); 0: not known
    std::array<double, kChannelCount> values{};
    std::array<bool, kChannelCount> present{};
};

// A value a record's field can hold (a NaN fails it too).
[[nodiscard]] inline bool holdable(std::size_t channel, double value)
{
    return value >= kChannels[channel].lowest && value <= kChannels[channel].highest;
}

// A span of time on the axis, in seconds since 1970.
struct TimeSpan {
    double from = 0;
    double to = 0;
    [[nodiscard]] bool contains(double t) const { return t >= from && t <= to; }
};

// The samples of one satellite, kept in time buckets whose number stays bounded whatever the
// count of samples: per bucket and channel the smallest and largest value and their times. A bucket exists
// only where a frame fell, so a few frames at a stray time cost a few buckets and do not coarsen the rest;
// past kMaxBuckets the buckets widen in steps of two. Samples may come in any order.
class TelemetrySeries {
public:
    static constexpr std::size_t kMaxBuckets = std::size_t{1} << 15;

    void add(const Sample& sample);

    [[nodiscard]] bool empty() const { return m_buckets.empty(); }
    // The samples with at least one value: those that take room on the time axis.
    [[nodiscard]] std::uint64_t sampleCount() const { return m_valued; }
    // The width of one bucket, in seconds.
    [[nodiscard]] double bucketSeconds() const { return m_width; }
    // The spacing most frames have from the one before: the median of those spacings.
    [[nodiscard]] double usualSpacing() const;

    struct Point {
        double time;
        double value;
    };
    struct Piece {
        std::vector<Point> points;
        std::uint64_t frames = 0;  // the frames with the channel's value that it stands for
    };
    // The line of one channel within `span`, reduced to at most two points per column of
    // `columns` across it (its smallest and largest value, each at its time), in pieces. Frames with the
    // value more than `gap` seconds apart end a piece, and so do frames without the value between them (a
    // bucket that had such frames and none with the value); either only where the break is wider than two
    // columns.
    [[nodiscard]] std::vector<Piece> lines(std::size_t channel, TimeSpan span, std::size_t columns,
                                           double gap) const;
    // The smallest and largest value of the channels `channels` within `span`; {+inf, -inf}
    // with none.
    [[nodiscard]] std::pair<double, double> range(const std::array<bool, kChannelCount>& channels,
                                                  TimeSpan span) const;

    // The number of valued frames at each bucket's time, in time order, for the bulk of them.
    struct Count {
        double time;
        std::uint64_t frames;
    };
    [[nodiscard]] std::vector<Count> counts() const;
    // The valued frames that lie in `span`, and the first and last of their times.
    [[nodiscard]] std::uint64_t framesIn(TimeSpan span) const;
    [[nodiscard]] std::pair<double, double> extentIn(TimeSpan span) const;

    struct Cell {
        double min = 0.0;
        double max = 0.0;
        double minTime = 0.0;  // when each was first reached, so that a point stands where
        double maxTime = 0.0;  // its value was, and the readout says when
        std::uint32_t count = 0;
        bool gap = false;  // a frame without this value fell here
    };
    static void merge(Cell& into, const Cell& later);

private:
    struct Bucket {
        std::int64_t key = 0;  // floor(time / width)
        double first = 0;      // the times of its first and last valued frames
        double last = 0;
        std::uint64_t valued = 0;
        std::array<Cell, kChannelCount> cells{};
    };
    static void mergeBucket(Bucket& into, const Bucket& later);
    void widen();
    [[nodiscard]] std::vector<Bucket>::const_iterator lowerBound(double time) const;

    std::vector<Bucket> m_buckets;  // by key
    double m_width = 1;             // seconds per bucket, a power of two
    std::uint64_t m_valued = 0;
    // The spacings of frames from the one before, in quarter octaves from 2^-12 s.
    static constexpr int kSpacingBins = 4 * 48;
    std::array<std::uint64_t, kSpacingBins> m_spacings{};
    double m_previous = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace orvella::chart
