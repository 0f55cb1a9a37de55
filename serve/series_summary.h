#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_queries.h"

// The least and greatest of every numeric value of every satellite in buckets of fixed width,
// held in memory for the series of long ranges: the archive's satellite-time index finds a
// year's frames, but each frame's value is then a read of its row, and a year of a satellite
// is millions of rows spread over the whole file. A column of a long range is a run of whole
// buckets, so its least and greatest are exact; short ranges are read from the archive.
namespace orvella::serve {

class SeriesSummary {
public:
    static constexpr std::int64_t kBucketNs = std::chrono::nanoseconds(std::chrono::minutes(15)).count();

    // Adds a stored frame (from any thread; the summary is locked for the call).
    void add(const std::vector<archive::FrameRow>& rows);
    // Once every frame stored before the start has been added: columns() answers from then on.
    void setComplete() { m_complete = true; }
    [[nodiscard]] bool complete() const { return m_complete; }

    // The columns of a satellite's value (kNumericColumns' index) over buckets from
    // `fromBucket` to `toBucket` (inclusive), `bucketsPerColumn` a column; the column's index
    // counted from `fromBucket`.
    [[nodiscard]] std::vector<archive::SeriesColumn> columns(std::string_view satellite, std::size_t column,
                                                             std::int64_t fromBucket, std::int64_t toBucket,
                                                             std::int64_t bucketsPerColumn) const;
    [[nodiscard]] std::size_t buckets() const;  // for the memory it takes

    // End of public API. Implementation details follow.

private:
    struct Bucket {
        std::array<double, archive::kNumericCount> minimum, maximum;
        std::array<std::uint32_t, archive::kNumericCount> frames{};
    };
    mutable std::shared_mutex m_lock;
    std::map<std::string, std::map<std::int64_t, Bucket>, std::less<>> m_satellites;
    std::atomic<bool> m_complete{false};
};

// The bucket of an instant: floor(ns / kBucketNs), also before 1970.
[[nodiscard]] constexpr std::int64_t bucketOf(std::int64_t ns)
{
    const std::int64_t q = ns / SeriesSummary::kBucketNs;
    return ns % SeriesSummary::kBucketNs < 0 ? q - 1 : q;
}

}  // namespace orvella::serve
