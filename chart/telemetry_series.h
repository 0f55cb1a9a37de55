#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "beacon_frame.h"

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

// One frame's values at its UTC time; a channel without a value (no housekeeping, or a stop
// before it) leaves a gap.
struct Sample {
    std::int64_t utcSeconds = 0;
    std::array<double, kChannelCount> values{};
    std::array<bool, kChannelCount> present{};
};

// The samples of a log reduced to a fixed number of time buckets, whatever their count: per
// bucket and channel the smallest and largest value, in the order they came. The buckets
// widen (in steps of two) as the time range grows, so memory stays fixed and the samples may
// come in any order. kBuckets is more than the pixel columns of any chart.
class TelemetrySeries {
public:
    static constexpr std::size_t kBuckets = 4096;

    void add(const Sample& sample);

    [[nodiscard]] bool empty() const { return m_samples == 0; }
    [[nodiscard]] std::uint64_t sampleCount() const { return m_samples; }
    // The times of the first and last samples, in seconds since 1970.
    [[nodiscard]] std::int64_t firstTime() const { return m_first; }
    [[nodiscard]] std::int64_t lastTime() const { return m_last; }
    // The width of one bucket, in seconds.
    [[nodiscard]] std::int64_t bucketSeconds() const { return m_width; }

    struct Point {
        double utcSeconds;
        double value;
    };
    // The line of one channel, in pieces: a bucket that had frames without the channel's
    // value, and none with one, ends a piece. At most two points per bucket.
    [[nodiscard]] std::vector<std::vector<Point>> lines(std::size_t channel) const;
    // The smallest and largest value of the channels of one panel; {0, 0} with none.
    [[nodiscard]] std::pair<double, double> range(bool volts) const;

private:
    struct Cell {
        double min = 0.0;
        double max = 0.0;
        std::uint32_t count = 0;
        bool minFirst = true;  // the minimum came before the maximum
        bool gap = false;      // a frame without this value fell here
    };
    using Bucket = std::array<Cell, kChannelCount>;

    void cover(std::int64_t time);
    static void merge(Cell& into, const Cell& later);

    std::vector<Bucket> m_buckets = std::vector<Bucket>(kBuckets);
    std::int64_t m_start = 0;  // the first bucket's start
    std::int64_t m_width = 1;  // seconds per bucket
    std::int64_t m_first = 0;
    std::int64_t m_last = 0;
    std::uint64_t m_samples = 0;
};

}  // namespace orvella::chart
