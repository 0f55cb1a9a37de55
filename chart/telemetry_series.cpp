#include "chart/telemetry_series.h"

#include <cmath>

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
    // On a tie the earlier time stays: the time a value was first reached.
    if (later.min < into.min || (later.min == into.min && later.minTime < into.minTime)) {
        into.min = later.min;
        into.minTime = later.minTime;
    }
    if (later.max > into.max || (later.max == into.max && later.maxTime < into.maxTime)) {
        into.max = later.max;
        into.maxTime = later.maxTime;
    }
    into.count += later.count;
}

void TelemetrySeries::mergeBucket(Bucket& into, const Bucket& later)
{
    if (later.valued > 0) {
        into.first = into.valued > 0 ? std::min(into.first, later.first) : later.first;
        into.last = into.valued > 0 ? std::max(into.last, later.last) : later.last;
        into.valued += later.valued;
    }
    for (std::size_t c = 0; c < kChannelCount; ++c)
        merge(into.cells[c], later.cells[c]);
}

void TelemetrySeries::widen()
{
    m_width *= 2;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_buckets.size(); ++i) {
        Bucket bucket = m_buckets[i];
        bucket.key >>= 1;  // an arithmetic shift: floor(key / 2) for negative keys too
        if (kept > 0 && m_buckets[kept - 1].key == bucket.key)
            mergeBucket(m_buckets[kept - 1], bucket);
        else
            m_buckets[kept++] = bucket;
    }
    m_buckets.resize(kept);
}

void TelemetrySeries::add(const Sample& sample)
{
    const double t = sample.time;
    // Any time a frame or a record can give lies well within this (the years 1678 to 2262).
    if (!(std::abs(t) < 1e11))
        return;
    Bucket one;
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        Cell& cell = one.cells[c];
        if (sample.present[c] && holdable(c, sample.values[c])) {
            cell.min = cell.max = sample.values[c];
            cell.minTime = cell.maxTime = t;
            cell.count = 1;
            one.valued = 1;
        } else {
            cell.gap = true;
        }
    }
    one.first = one.last = t;
    one.key = static_cast<std::int64_t>(std::floor(t / m_width));

    if (t > m_previous) {
        const int bin = static_cast<int>(std::floor(4 * std::log2(t - m_previous))) + kSpacingBins / 4;
        ++m_spacings[static_cast<std::size_t>(std::clamp(bin, 0, kSpacingBins - 1))];
    }
    if (!(t == m_previous))
        m_previous = t;
    m_valued += one.valued;

    // Frames come mostly in time order: the last bucket first.
    if (!m_buckets.empty() && m_buckets.back().key == one.key) {
        mergeBucket(m_buckets.back(), one);
        return;
    }
    if (m_buckets.empty() || m_buckets.back().key < one.key) {
        m_buckets.push_back(one);
    } else {
        const auto at = std::lower_bound(m_buckets.begin(), m_buckets.end(), one.key,
                                         [](const Bucket& b, std::int64_t key) { return b.key < key; });
        if (at != m_buckets.end() && at->key == one.key)
            mergeBucket(*at, one);
        else
            m_buckets.insert(at, one);
    }
    // Until a quarter is free: frames further apart than a bucket merge only once the buckets
    // are as wide as their spacing, and each widening costs a pass over all of them.
    if (m_buckets.size() > kMaxBuckets)
        while (m_buckets.size() > kMaxBuckets * 3 / 4)
            widen();
}

double TelemetrySeries::usualSpacing() const
{
    std::uint64_t total = 0;
    for (const std::uint64_t n : m_spacings)
        total += n;
    if (total == 0)
        return std::numeric_limits<double>::quiet_NaN();
    std::uint64_t seen = 0;
    int bin = 0;
    while ((seen += m_spacings[static_cast<std::size_t>(bin)]) * 2 < total)
        ++bin;
    return std::exp2(static_cast<double>(bin + 1 - kSpacingBins / 4) / 4);  // the bin's upper edge
}

std::vector<TelemetrySeries::Bucket>::const_iterator TelemetrySeries::lowerBound(double time) const
{
    const auto key = static_cast<std::int64_t>(std::floor(std::clamp(time, -1e11, 1e11) / m_width));
    return std::lower_bound(m_buckets.begin(), m_buckets.end(), key,
                            [](const Bucket& b, std::int64_t k) { return b.key < k; });
}

std::vector<TelemetrySeries::Piece> TelemetrySeries::lines(std::size_t channel, TimeSpan span,
                                                           std::size_t columns, double gap) const
{
    std::vector<Piece> pieces;
    const double columnWidth =
        std::max(span.to - span.from, 1e-9) / static_cast<double>(std::max<std::size_t>(columns, 1));
    // A break narrower than two columns would not show: it joins, so that a wide view is not
    // cut into thousands of pieces.
    gap = std::max(gap, 2 * columnWidth);
    bool open = false;        // a piece takes the next column
    bool collecting = false;  // a column is being gathered
    Cell column;
    std::int64_t columnIndex = 0;
    double previousLast = 0;
    bool broken = false;  // frames without the value came since the last one with it
    const auto flush = [&] {
        if (!collecting)
            return;
        collecting = false;
        if (!open)
            pieces.emplace_back();
        open = true;
        std::vector<Point>& points = pieces.back().points;
        pieces.back().frames += column.count;
        if (column.min == column.max) {
            points.push_back({column.minTime, column.min});
        } else if (column.minTime <= column.maxTime) {
            points.push_back({column.minTime, column.min});
            points.push_back({column.maxTime, column.max});
        } else {
            points.push_back({column.maxTime, column.max});
            points.push_back({column.minTime, column.min});
        }
    };
    const auto close = [&] {
        flush();
        open = false;
    };
    // One bucket before the span, so that a line enters it from the left.
    auto at = lowerBound(span.from);
    if (at != m_buckets.begin())
        --at;
    for (; at != m_buckets.end(); ++at) {
        const Cell& cell = at->cells[channel];
        if (cell.count == 0) {
            broken = broken || cell.gap;
            continue;
        }
        // Frames without the value between two with it break the line where the break shows.
        if ((open || collecting) &&
            (at->first - previousLast > gap || (broken && at->first - previousLast > 2 * columnWidth)))
            close();
        broken = false;
        const auto index = static_cast<std::int64_t>(std::floor((at->first - span.from) / columnWidth));
        if (collecting && index != columnIndex)
            flush();
        if (!collecting) {
            collecting = true;
            column = cell;
            columnIndex = index;
        } else {
            merge(column, cell);
        }
        previousLast = at->last;
        if (at->first > span.to)
            break;  // one bucket after the span, for the line's way out
    }
    flush();
    return pieces;
}

std::pair<double, double> TelemetrySeries::range(const std::array<bool, kChannelCount>& channels,
                                                 TimeSpan span) const
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (auto at = lowerBound(span.from); at != m_buckets.end() && at->first <= span.to; ++at) {
        if (at->valued == 0 || at->last < span.from)
            continue;
        for (std::size_t c = 0; c < kChannelCount; ++c)
            if (channels[c] && at->cells[c].count > 0) {
                low = std::min(low, at->cells[c].min);
                high = std::max(high, at->cells[c].max);
            }
    }
    return {low, high};
}

std::vector<TelemetrySeries::Count> TelemetrySeries::counts() const
{
    std::vector<Count> counts;
    for (const Bucket& bucket : m_buckets)
        if (bucket.valued > 0)
            counts.push_back({(bucket.first + bucket.last) / 2, bucket.valued});
    return counts;
}

std::uint64_t TelemetrySeries::framesIn(TimeSpan span) const
{
    std::uint64_t n = 0;
    for (const Bucket& bucket : m_buckets)
        if (bucket.valued > 0 && span.contains((bucket.first + bucket.last) / 2))
            n += bucket.valued;
    return n;
}

std::pair<double, double> TelemetrySeries::extentIn(TimeSpan span) const
{
    double first = std::numeric_limits<double>::infinity();
    double last = -first;
    for (const Bucket& bucket : m_buckets)
        if (bucket.valued > 0 && span.contains((bucket.first + bucket.last) / 2)) {
            first = std::min(first, bucket.first);
            last = std::max(last, bucket.last);
        }
    return {first, last};
}

}  // namespace orvella::chart
