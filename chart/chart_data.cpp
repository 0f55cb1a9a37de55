/*
 * Sorts samples into one series per satellite and works out from them what a chart shows. add()
 * passes a sample through the selection, the repeat check, the series and then the limits; one
 * stopped on the way reaches none of the later steps. The questions about the whole chart are
 * answered from the stored series at each call, with nothing cached, so their answers can change
 * as samples come in. drawn() is the shared rule for which satellites count in them.
 */
#include "chart/chart_data.h"

#include <algorithm>
#include <cmath>

#include "limits/limits.h"

namespace orvella::chart {

bool Selection::takes(const Sample& sample) const
{
    if (!FrameRange::takes(sample.time, sample.satellite))
        return false;
    if (stations.empty())
        return true;
    std::string station = sample.station;
    // Folds A to Z alone, whatever the locale. The names in `stations` must be in lower case
    // already, or they match nothing.
    std::transform(station.begin(), station.end(), station.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return stations.count(station) > 0;
}

bool ChartData::firstHearing(std::uint64_t beacon)
{
    // 0 marks an empty slot and cannot be stored, so a sample with this hash is never a repeat.
    if (beacon == 0)
        return true;
    // Keeps the table at most three quarters full, so the probe below always meets an empty slot
    // and ends. The first call makes 1024 slots; with 768 taken, 4 * 769 = 3076 exceeds 3 * 1024 =
    // 3072 and the table doubles.
    if (4 * (m_beaconCount + 1) > 3 * m_beacons.size()) {
        std::vector<std::uint64_t> old(std::max<std::size_t>(1024, 2 * m_beacons.size()), 0);
        old.swap(m_beacons);
        m_beaconCount = 0;
        // Slots depend on the table's size, so each hash is entered anew. The doubled table is
        // less than half full, so these calls do not grow it again.
        for (const std::uint64_t taken : old)
            if (taken != 0)
                (void)firstHearing(taken);
    }
    // The size is 1024 doubled some number of times, a power of two, so the mask can stand for a
    // remainder and wrap the probe from the last slot to the first.
    const std::size_t mask = m_beacons.size() - 1;
    for (std::size_t at = (beacon ^ (beacon >> 29)) & mask;; at = (at + 1) & mask) {
        if (m_beacons[at] == beacon)
            return false;
        if (m_beacons[at] == 0) {
            m_beacons[at] = beacon;
            ++m_beaconCount;
            return true;
        }
    }
}

void ChartData::add(const Sample& sample)
{
    if (!m_selection.takes(sample))
        return;
    // Must follow the selection: a reception it refuses would otherwise use up the beacon, and a
    // later one from a chosen station would be lost as a repeat.
    if (m_beaconsOnce && !firstHearing(sample.beacon)) {
        ++m_repeats;
        return;
    }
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
        // The caller's sample is const, so the channels not chosen are marked absent in a copy.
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
        // `sample` still has every channel, so the choice is applied again here.
        if (!m_selection.channels[c] || !sample.present[c] || !holdable(c, sample.values[c]))
            continue;
        const auto key = limits::valueKey(*kChannels[c].field);
        const limits::State state =
            key ? limits::check(table[*key], sample.values[c]).state : limits::State::InLimits;
        red = red || limits::isRed(state);
        yellow = yellow || limits::isYellow(state);
    }
    // Counts frames, not values: a frame with one red and two yellow values adds one to red and
    // nothing to yellow.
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
    return std::all_of(m_series.begin(), m_series.end(), [this](const auto& entry) {
        return entry.second.sampleCount() == 0 || !drawn(entry.first);
    });
}

bool ChartData::drawn(const std::string& satellite) const
{
    if (m_selection.satellites.count(satellite) > 0)
        return true;
    const auto at = m_series.find(satellite);
    if (at == m_series.end())
        return false;
    std::uint64_t most = 0;
    for (const auto& [name, series] : m_series)
        most = std::max(most, series.sampleCount());
    // Where the busiest satellite has 1000 frames, one with 10 is drawn and one with 9 is not. The
    // busiest itself always passes.
    return static_cast<double>(at->second.sampleCount()) >= kFewShare * static_cast<double>(most);
}

ChartData::Undrawn ChartData::undrawn() const
{
    Undrawn undrawn;
    for (const auto& [name, series] : m_series)
        if (series.sampleCount() > 0 && !drawn(name)) {
            undrawn.satellites.push_back(name);
            undrawn.frames += series.sampleCount();
        }
    return undrawn;
}

ChartData::Axis ChartData::axis() const
{
    std::vector<TelemetrySeries::Count> counts;
    for (const auto& [name, series] : m_series) {
        if (!drawn(name))
            continue;
        const auto some = series.counts();
        counts.insert(counts.end(), some.begin(), some.end());
    }
    if (counts.empty())
        return {};
    // Each series brings its own counts; the running sums below need them in one time order.
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    std::uint64_t total = 0;
    for (const auto& count : counts)
        total += count.frames;
    // The bulk: from the frame at 2 % to the one at 98 %, by count.
    const auto at = [&](double share) {
        // The number of the wanted frame, from 0. Of 101 frames, 2 % gives frame 2 and 98 % frame
        // 98; the first count whose running sum exceeds that number holds the frame.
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
    // A bulk from 1000 to 1600 s reaches 600 s to each side, so frames from 400 to 2200 s can set
    // the axis.
    const TimeSpan around{low - reach, high + reach};
    Axis axis;
    // Starts inside out, so that the first series drawn replaces both ends.
    axis.span = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const auto& [name, series] : m_series) {
        if (!drawn(name))
            continue;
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
    // With no usual spacing to go by, the gap is infinite and no pause breaks the line. A usual
    // spacing of 30 s gives 300 s.
    return std::isnan(usual) ? std::numeric_limits<double>::infinity() : 10 * usual;
}

}  // namespace orvella::chart
