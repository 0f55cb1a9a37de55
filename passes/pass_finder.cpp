#include "passes/pass_finder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvella::passes {

namespace {

constexpr int kBinsBelowOneSecond = 48;  // quarter octaves from 2^-12 s to 1 s

// How long after `earlier` `later` comes, in nanoseconds; 0 where it does not. Counted unsigned,
// since two instants may lie further apart than a signed count of nanoseconds reaches.
std::uint64_t after(Instant earlier, Instant later)
{
    if (later <= earlier)
        return 0;
    return static_cast<std::uint64_t>(later.time_since_epoch().count()) -
           static_cast<std::uint64_t>(earlier.time_since_epoch().count());
}

bool fits(const Pass& pass, Instant time, std::chrono::nanoseconds gap)  // gap >= 0
{
    const auto most = static_cast<std::uint64_t>(gap.count());
    return after(pass.los, time) <= most && after(time, pass.aos) <= most;
}

void join(Pass& pass, const Frame& frame)
{
    ++pass.frames;
    ++pass.outcomes.at(static_cast<std::size_t>(frame.outcome));
    pass.aos = std::min(pass.aos, frame.time);
    pass.los = std::max(pass.los, frame.time);
    if (frame.values) {
        for (std::size_t key = 0; key < limits::kKeyCount; ++key) {
            const double value = (*frame.values)[key];
            if (std::isnan(value))
                continue;
            if (!(pass.minimum[key] <= value))  // also where the minimum is still NaN
                pass.minimum[key] = value;
            if (!(pass.maximum[key] >= value))
                pass.maximum[key] = value;
        }
    }
    if (frame.states && frame.states->any()) {
        for (std::size_t key = 0; key < limits::kKeyCount; ++key) {
            const limits::State state = frame.states->checks[key].state;
            if (state != limits::State::InLimits)
                pass.states[key] |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(state));
        }
    }
    if (frame.elevation && !(pass.maxElevation >= frame.elevation))
        pass.maxElevation = frame.elevation;
}

// A pass of no frames yet, at the frame's time.
Pass opened(const Frame& frame)
{
    Pass pass;
    pass.satellite = frame.satellite;
    pass.station = frame.station;
    pass.aos = pass.los = frame.time;
    return pass;
}

}  // namespace

PassFinder::PassFinder(std::optional<std::chrono::nanoseconds> gap, Sink sink)
    : m_gap(gap ? std::optional(std::max(*gap, std::chrono::nanoseconds::zero())) : std::nullopt),
      m_sink(std::move(sink))
{
}

std::chrono::nanoseconds PassFinder::gapOf(const Track& track) const
{
    if (m_gap)
        return *m_gap;
    if (track.spacingCount == 0)
        return kShortestGap;
    int bin = 0;
    for (std::uint64_t seen = track.spacings[0]; seen * 2 < track.spacingCount;)
        seen += track.spacings[static_cast<std::size_t>(++bin)];
    // The bin's upper edge.
    const double usual = std::exp2(static_cast<double>(bin + 1 - kBinsBelowOneSecond) / 4);
    const auto gap = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(kUsualSpacings * usual));
    return std::max<std::chrono::nanoseconds>(gap, kShortestGap);
}

void PassFinder::countSpacing(Track& track, Instant earlier, Instant later)
{
    const std::uint64_t spacing = after(earlier, later);
    if (spacing == 0)
        return;
    const double seconds = static_cast<double>(spacing) * 1e-9;
    const double bin = std::floor(4 * std::log2(seconds)) + kBinsBelowOneSecond;
    ++track.spacings[static_cast<std::size_t>(std::clamp(bin, 0.0, double{kSpacingBins - 1}))];
    ++track.spacingCount;
}

void PassFinder::close(std::optional<Pass>& pass)
{
    if (!pass)
        return;
    const Pass closed = std::move(*pass);
    pass.reset();
    m_sink(closed);
}

void PassFinder::add(const Frame& frame)
{
    auto found = m_tracks.find(std::pair<std::string_view, std::string_view>(frame.satellite, frame.station));
    if (found == m_tracks.end())
        found = m_tracks.emplace(std::pair<std::string, std::string>(frame.satellite, frame.station), Track{})
                    .first;
    Track& track = found->second;
    // A frame within the shortest gap of a pass joins it whatever the usual spacing: the
    // median is looked for only where it decides.
    const auto gapFor = [&](const Pass& pass) {
        return fits(pass, frame.time, m_gap.value_or(kShortestGap)) ? m_gap.value_or(kShortestGap)
                                                                    : gapOf(track);
    };
    const auto extend = [&](Pass& pass) {
        countSpacing(track, pass.los, frame.time);
        join(pass, frame);
    };
    if (track.latest && fits(*track.latest, frame.time, gapFor(*track.latest))) {
        extend(*track.latest);
        if (track.latest->frames >= 2)
            close(track.before);
    } else if (track.before && fits(*track.before, frame.time, gapFor(*track.before))) {
        extend(*track.before);
    } else {
        // The gap counts as a spacing too, so that a beacon slower than the shortest gap has a
        // usual spacing to be judged by.
        if (track.latest)
            countSpacing(track, track.latest->los, frame.time);
        close(track.before);
        track.before = std::move(track.latest);
        track.latest = opened(frame);
        join(*track.latest, frame);
    }
}

void PassFinder::closeBefore(Instant now)
{
    for (auto& [key, track] : m_tracks) {
        for (std::optional<Pass>* pass : {&track.before, &track.latest}) {
            if (*pass && after((*pass)->los, now) > static_cast<std::uint64_t>(gapOf(track).count()))
                close(*pass);
        }
    }
}

void PassFinder::finish()
{
    for (auto& [key, track] : m_tracks) {
        close(track.before);
        close(track.latest);
    }
}

}  // namespace orvella::passes
