/*
 * Keeps, for each satellite and bucket of time, the minimum, maximum and number of the values of
 * each numeric column, so that a chart can be drawn without going through the rows again. add
 * folds rows in under the exclusive lock; columns and buckets read under the shared one, so
 * readers do not hold each other up.
 */
#include "serve/series_summary.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace orvella::serve {

// Nothing recognizes a row seen before: adding it twice leaves the extremes alone but counts its
// values twice.
void SeriesSummary::add(const std::vector<archive::FrameRow>& rows)
{
    const std::unique_lock lock(m_lock);
    for (const archive::FrameRow& row : rows) {
        if (!row.utcNs || row.satellite.empty())
            continue;
        auto satellite = m_satellites.find(row.satellite);
        if (satellite == m_satellites.end())
            satellite = m_satellites.emplace(row.satellite, std::map<std::int64_t, Bucket>()).first;
        auto [bucket, made] = satellite->second.try_emplace(bucketOf(*row.utcNs));
        for (std::size_t key = 0; key < archive::kNumericCount; ++key) {
            const double value = row.values[key];
            if (std::isnan(value))
                continue;
            Bucket& b = bucket->second;
            // The first value sets both extremes, so what they held before does not matter while
            // the count is 0.
            if (b.frames[key]++ == 0) {
                b.minimum[key] = value;
                b.maximum[key] = value;
            } else {
                b.minimum[key] = std::min(b.minimum[key], value);
                b.maximum[key] = std::max(b.maximum[key], value);
            }
        }
    }
}

std::vector<archive::SeriesColumn> SeriesSummary::columns(std::string_view satellite, std::size_t column,
                                                          std::int64_t fromBucket, std::int64_t toBucket,
                                                          std::int64_t bucketsPerColumn) const
{
    std::vector<archive::SeriesColumn> columns;
    // Also keeps the division below from dividing by zero.
    if (column >= archive::kNumericCount || bucketsPerColumn <= 0)
        return columns;
    const std::shared_lock lock(m_lock);
    const auto found = m_satellites.find(satellite);
    if (found == m_satellites.end())
        return columns;
    const auto& buckets = found->second;
    for (auto b = buckets.lower_bound(fromBucket); b != buckets.end() && b->first <= toBucket; ++b) {
        const Bucket& bucket = b->second;
        if (bucket.frames[column] == 0)
            continue;
        // From bucket 100 with 5 to a column, buckets 103 and 104 fall in column 0 and 107 in
        // column 1. Buckets come in ascending order, so comparing with the last column is enough;
        // columns without values are left out.
        const std::int64_t index = (b->first - fromBucket) / bucketsPerColumn;
        if (columns.empty() || columns.back().index != index)
            columns.push_back({index, bucket.minimum[column], bucket.maximum[column], 0});
        archive::SeriesColumn& c = columns.back();
        c.minimum = std::min(c.minimum, bucket.minimum[column]);
        c.maximum = std::max(c.maximum, bucket.maximum[column]);
        c.frames += bucket.frames[column];
    }
    return columns;
}

std::size_t SeriesSummary::buckets() const
{
    const std::shared_lock lock(m_lock);
    std::size_t n = 0;
    for (const auto& [name, buckets] : m_satellites)
        n += buckets.size();
    return n;
}

}  // namespace orvella::serve
