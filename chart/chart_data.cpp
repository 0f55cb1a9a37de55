#include "chart/chart_data.h"

#include <algorithm>
#include <cmath>

#include "limits/limits.h"

namespace orvella::chart {

bool Selection::takes(const Sample& sample) const
{
    return FrameRange::takes(sample.time, sample.satellite);
}

void ChartData::add(const Sample& sample)
{
    if (!m_selection.takes(sample))
        return;
    // The series of a satellite is made on its first frame: most logs hold one to a few.
    auto at = m_series.find(sample.satellite);
    if (at == m_series.end())
        at = m_series.emplace(sample.satellite, TelemetrySeries()).first;
    bool all = true;
    for (const bool chosen : m_selection.channels)
        all = all && chosen;
    if (all) {
        at->second.add(sample);
    } else {
        Sample chosen = sample;
        for (std::size_t c = 0; c < kChannelCount; ++c)
            chosen.present[c] = chosen.present[c] && m_selection.channels[c];
        at->second.add(chosen);
    }
    if (!m_limits || m_limits->empty())
        return;
    const limits::Table& table = m_limits->forSatellite(sample.satellite);
    bool red = false, yellow = false;
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        if (!m_selection.channels[c] || !sample.present[c] || !holdable(c, sample.values[c]))
            continue;
        const auto key = limits::valueKey(*kChannels[c].field);
        const limits::State state =
            key ? limits::check(table[*key], sample.values[c]).state : limits::State::InLimits;
        red = red || limits::isRed(state);
        yellow = yellow || limits::isYellow(state);
    }
    if (red)
        ++m_outOfLimits[sample.satellite].red;
    else if (yellow)
        ++m_outOfLimits[sample.satellite].yellow;
}

ChartData::OutOfLimits ChartData::outOfLimits(const std::string& satellite) const
{
    const auto at = m_outOfLimits.find(satellite);
    return at == m_outOfLimits.end() ? OutOfLimits{} : at->second;
}

bool ChartData::empty() const
{
    return std::all_of(m_series.begin(), m_series.end(),
                       [](const auto& entry) { return entry.second.sampleCount() == 0; });
}

ChartData::Axis ChartData::axis() const
{
    std::vector<TelemetrySeries::Count> counts;
    for (const auto& [name, series] : m_series) {
        const auto some = series.counts();
        counts.insert(counts.end(), some.begin(), some.end());
    }
    if (counts.empty())
        return {};
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    std::uint64_t total = 0;
    for (const auto& count : counts)
        total += count.frames;
    // The bulk: from the frame at 2 % to the one at 98 %, by count.
    const auto at = [&](double share) {
        const auto wanted = static_cast<std::uint64_t>(std::floor(share * static_cast<double>(total - 1)));
        std::uint64_t seen = 0;
        for (const auto& count : counts) {
            seen += count.frames;
            if (seen > wanted)
                return count.time;
        }
        return counts.back().time;
    };
    const double low = at(0.02);
    const double high = at(0.98);
    const double reach = std::max(high - low, 60.0);  // a minute at least, for a short log
    const TimeSpan around{low - reach, high + reach};
    Axis axis;
    axis.span = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const auto& [name, series] : m_series) {
        const auto [first, last] = series.extentIn(around);
        axis.span.from = std::min(axis.span.from, first);
        axis.span.to = std::max(axis.span.to, last);
        axis.outside += series.sampleCount() - series.framesIn(around);
    }
    return axis;
}

double ChartData::gapOf(const TelemetrySeries& series, std::optional<double> gap)
{
    if (gap)
        return *gap;
    const double usual = series.usualSpacing();
    return std::isnan(usual) ? std::numeric_limits<double>::infinity() : 10 * usual;
}

}  // namespace orvella::chart
