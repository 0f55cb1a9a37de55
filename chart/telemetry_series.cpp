#include "telemetry_series.h"

#include <algorithm>
#include <limits>

namespace orvella::chart {

void TelemetrySeries::merge(Cell& into, const Cell& later)
{
    into.gap = into.gap || later.gap;
    if (later.count == 0)
        return;
    if (into.count == 0) {
        const bool gap = into.gap;
        into = later;
        into.gap = gap;
        return;
    }
    // Which extreme came first: the one of the cell that holds it, the earlier cell on a tie.
    const bool minFromLater = later.min < into.min;
    const bool maxFromLater = later.max > into.max;
    if (minFromLater != maxFromLater)
        into.minFirst = maxFromLater;  // the one from the earlier cell came first
    else if (minFromLater)
        into.minFirst = later.minFirst;
    into.min = std::min(into.min, later.min);
    into.max = std::max(into.max, later.max);
    into.count += later.count;
}

// Widens the buckets until `time` falls into one: to the right keeping the start, to the left
// keeping the end.
void TelemetrySeries::cover(std::int64_t time)
{
    constexpr auto n = static_cast<std::int64_t>(kBuckets);
    while (time < m_start || time >= m_start + m_width * n) {
        if (m_width > std::numeric_limits<std::int64_t>::max() / (4 * n))
            return;  // no real time range gets here: the caller drops the sample
        const bool left = time < m_start;
        std::vector<Bucket> wider(kBuckets);
        for (std::size_t i = 0; i < kBuckets; ++i) {
            const std::size_t to = left ? kBuckets / 2 + i / 2 : i / 2;
            for (std::size_t c = 0; c < kChannelCount; ++c)
                merge(wider[to][c], m_buckets[i][c]);
        }
        if (left)
            m_start -= m_width * n;
        m_width *= 2;
        m_buckets = std::move(wider);
    }
}

void TelemetrySeries::add(const Sample& sample)
{
    const std::int64_t t = sample.utcSeconds;
    if (m_samples == 0) {
        m_start = t - static_cast<std::int64_t>(kBuckets / 2);  // room on both sides at first
        m_first = m_last = t;
    }
    cover(t);
    if (t < m_start || t >= m_start + m_width * static_cast<std::int64_t>(kBuckets))
        return;
    ++m_samples;
    m_first = std::min(m_first, t);
    m_last = std::max(m_last, t);
    Bucket& bucket = m_buckets[static_cast<std::size_t>((t - m_start) / m_width)];
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        Cell one;
        const double value = sample.values[c];
        // Written so that a NaN fails it too.
        if (sample.present[c] && value >= kChannels[c].lowest && value <= kChannels[c].highest) {
            one.min = one.max = value;
            one.count = 1;
        } else {
            one.gap = true;
        }
        merge(bucket[c], one);
    }
}

std::vector<std::vector<TelemetrySeries::Point>> TelemetrySeries::lines(std::size_t channel) const
{
    std::vector<std::vector<Point>> pieces;
    bool open = false;
    for (std::size_t i = 0; i < kBuckets; ++i) {
        const Cell& cell = m_buckets[i][channel];
        if (cell.count == 0) {
            if (cell.gap)
                open = false;
            continue;
        }
        if (!open)
            pieces.emplace_back();
        open = true;
        const double begin =
            static_cast<double>(m_start) + static_cast<double>(i) * static_cast<double>(m_width);
        const double width = static_cast<double>(m_width);
        if (cell.min == cell.max) {
            pieces.back().push_back({begin + width / 2, cell.min});
        } else {
            const double first = cell.minFirst ? cell.min : cell.max;
            const double second = cell.minFirst ? cell.max : cell.min;
            pieces.back().push_back({begin + width / 4, first});
            pieces.back().push_back({begin + 3 * width / 4, second});
        }
    }
    return pieces;
}

std::pair<double, double> TelemetrySeries::range(bool volts) const
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const Bucket& bucket : m_buckets)
        for (std::size_t c = 0; c < kChannelCount; ++c)
            if (kChannels[c].volts == volts && bucket[c].count > 0) {
                low = std::min(low, bucket[c].min);
                high = std::max(high, bucket[c].max);
            }
    if (low > high)
        return {0.0, 0.0};
    return {low, high};
}

}  // namespace orvella::chart
