// The pass rule on tables of frames: gaps at, below and above the given gap and the usual
// spacing's, a single frame, frames out of time order and stray ones, two stations and two
// satellites interleaved, a live log; and what a pass record holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "passes/pass_finder.h"

namespace orvella::passes {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr sys_days kDay = 2026y / January / 5;

Instant at(double seconds)
{
    return Instant{kDay} + nanoseconds(std::llround(seconds * 1e9));
}

// The defaults let a row give a frame as its time alone, {10}, and name the satellite or station
// where it matters.
struct In {
    double time;  // seconds into the day
    std::string_view satellite = "ORVE1", station = "Kiruna";
};
// The times of the earliest and latest frame, both inclusive, so a pass of a single frame has aos
// equal to los.
struct Out {
    double aos, los;
    std::uint64_t frames;
    std::string_view satellite = "ORVE1", station = "Kiruna";
};
struct Row {
    std::string_view name;
    std::optional<double> gap;  // seconds; nullopt: the usual spacing's
    std::vector<In> frames;
    std::vector<Out> passes;  // in the order they are closed
};

// Feeds the frames in the order listed, without sorting, and copies each pass as the callback
// receives it, so the result keeps the order of closing.
std::vector<Pass> passesOf(std::optional<double> gap, const std::vector<In>& frames)
{
    std::vector<Pass> found;
    std::optional<nanoseconds> given;
    if (gap)
        given = nanoseconds(std::llround(*gap * 1e9));
    PassFinder finder(given, [&](const Pass& pass) { found.push_back(pass); });
    for (const In& frame : frames)
        finder.add({.satellite = frame.satellite, .station = frame.station, .time = at(frame.time)});
    // Passes still open are handed over here; without this call a row whose frames all join into
    // one pass would find nothing.
    finder.finish();
    return found;
}

void expectPasses(const Row& row)
{
    SCOPED_TRACE(row.name);
    const std::vector<Pass> found = passesOf(row.gap, row.frames);
    // A wrong count leaves this function at once, which keeps the indexing below within both
    // vectors; the caller still goes on to its next row.
    ASSERT_EQ(found.size(), row.passes.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].satellite, row.passes[i].satellite);
        EXPECT_EQ(found[i].station, row.passes[i].station);
        EXPECT_EQ(found[i].aos, at(row.passes[i].aos));
        EXPECT_EQ(found[i].los, at(row.passes[i].los));
        EXPECT_EQ(found[i].frames, row.passes[i].frames);
        EXPECT_EQ(found[i].duration(), at(row.passes[i].los) - at(row.passes[i].aos));
    }
}

TEST(PassFinder, EndsAPassAtAGapLongerThanTheGapGiven)
{
    // The gap counts from the pass's last frame, not its first, and ends the pass only when
    // exceeded: with 100 s, a frame at 110 s still joins one at 10 s although the pass began at 0
    // s, and a nanosecond later it does not.
    const Row rows[] = {
        {"a gap below it", 100, {{0}, {10}, {60}}, {{0, 60, 3}}},
        {"a gap equal to it", 100, {{0}, {10}, {110}}, {{0, 110, 3}}},
        {"a gap 1 ns longer",
         100,
         {{0}, {10}, {110.000000001}},
         {{0, 10, 2}, {110.000000001, 110.000000001, 1}}},
        {"a gap of zero: frames at one instant", 0, {{5}, {5}, {6}}, {{5, 5, 2}, {6, 6, 1}}},
        {"a given gap shorter than a minute", 30, {{0}, {10}, {41}}, {{0, 10, 2}, {41, 41, 1}}},
    };
    for (const Row& row : rows)
        expectPasses(row);
}

// A beacon every 10 s: ten times its usual spacing is 100 s, or the quarter octave's edge at
// most 19 % above (113 s).
std::vector<In> everyTenSeconds(double from, int count)
{
    std::vector<In> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back({from + 10.0 * i});
    return frames;
}

// Keeps the order of arrival, b after a, even where b's times are earlier; the rows with stray
// frames depend on that.
std::vector<In> joined(std::vector<In> a, const std::vector<In>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PassFinder, EndsAPassAtTenTimesTheUsualSpacingAndNeverWithinAMinute)
{
    // Twenty frames from 0 s end at 190 s, so runs starting at 289 s and 304 s leave gaps of 99 s
    // and 114 s, one on each side of the limit. For 1 s frames ten times the spacing is just 10 s,
    // so the minute decides: from 3 s, a frame at 63 s stays and one at 64 s starts a new pass.
    const Row rows[] = {
        {"a single frame", std::nullopt, {{42}}, {{42, 42, 1}}},
        {"10 s frames, a 99 s gap",
         std::nullopt,
         joined(everyTenSeconds(0, 20), everyTenSeconds(289, 3)),
         {{0, 309, 23}}},
        {"10 s frames, a 114 s gap",
         std::nullopt,
         joined(everyTenSeconds(0, 20), everyTenSeconds(304, 3)),
         {{0, 190, 20}, {304, 324, 3}}},
        {"10 s frames, the next pass 90 minutes on",
         std::nullopt,
         joined(everyTenSeconds(0, 60), everyTenSeconds(5400, 40)),
         {{0, 590, 60}, {5400, 5790, 40}}},
        {"1 s frames: a 60 s gap stays in the pass", std::nullopt, {{0}, {1}, {2}, {3}, {63}}, {{0, 63, 5}}},
        {"1 s frames: a 61 s gap ends it",
         std::nullopt,
         {{0}, {1}, {2}, {3}, {64}},
         {{0, 3, 4}, {64, 64, 1}}},
        {"the first spacing, judged by the minute alone: 60 s", std::nullopt, {{0}, {60}}, {{0, 60, 2}}},
        {"the first spacing, judged by the minute alone: 61 s",
         std::nullopt,
         {{0}, {61}},
         {{0, 0, 1}, {61, 61, 1}}},
        // Slower than a minute: the first frame is a pass of its own; then the gaps have taught
        // the usual spacing, 2 min, so that 20 min stays in the pass and 22 min 20 s ends it.
        {"a frame every 2 minutes",
         std::nullopt,
         {{0}, {120}, {240}, {360}, {1560}, {2900}},
         {{0, 0, 1}, {120, 1560, 4}, {2900, 2900, 1}}},
    };
    for (const Row& row : rows)
        expectPasses(row);
}

TEST(PassFinder, PutsAFrameOutOfTimeOrderIntoThePassItFallsIn)
{
    // A late frame can move a pass's start back: 20 s lies 80 s before 100 s, so aos becomes 20 s.
    // The two rows with a late 15 s differ in whether 5010 s arrives before it: while 5000 s
    // stands alone the earlier pass is still held and takes the frame, but a second frame in the
    // new pass closes the earlier one. The stray 1814400 s is three weeks ahead.
    const Row rows[] = {
        {"within the pass", 100, {{0}, {10}, {30}, {20}, {40}}, {{0, 40, 5}}},
        {"before the pass's first, within a gap", 100, {{100}, {110}, {20}, {120}}, {{20, 120, 4}}},
        {"before the pass's first by more than a gap, while the pass before is held",
         100,
         {{0}, {10}, {20}, {5000}, {15}, {5010}},
         {{0, 20, 4}, {5000, 5010, 2}}},
        {"in a pass closed already: a pass of its own",
         100,
         {{0}, {10}, {20}, {5000}, {5010}, {15}, {5020}},
         {{0, 20, 3}, {5000, 5020, 3}, {15, 15, 1}}},
        // A bit error in the week: the stray frame is a pass of its own, the pass it fell in
        // goes on whole.
        {"a stray frame weeks ahead",
         std::nullopt,
         joined(joined(everyTenSeconds(0, 3), {{1814400}}),
                joined(everyTenSeconds(30, 3), everyTenSeconds(5400, 2))),
         {{0, 50, 6}, {1814400, 1814400, 1}, {5400, 5410, 2}}},
        {"a stray frame weeks behind",
         std::nullopt,
         joined(joined(everyTenSeconds(1814400, 3), {{30}}), everyTenSeconds(1814430, 3)),
         {{1814400, 1814450, 6}, {30, 30, 1}}},
    };
    for (const Row& row : rows)
        expectPasses(row);
}

TEST(PassFinder, KeepsEachSatelliteAndStationApart)
{
    // Svalbard's frame at 3000 s arrives before Kiruna's, yet Kiruna's passes are expected first:
    // a lone frame after a gap does not close the pass before it, so both stations' passes wait
    // for finish, which goes by name.
    const Row rows[] = {
        {"two stations interleaved, closed in the order of their names",
         100,
         {{0},
          {5, "ORVE1", "Svalbard"},
          {10},
          {15, "ORVE1", "Svalbard"},
          {20},
          {3000, "ORVE1", "Svalbard"},
          {3000}},
         {{0, 20, 3},
          {3000, 3000, 1},
          {5, 15, 2, "ORVE1", "Svalbard"},
          {3000, 3000, 1, "ORVE1", "Svalbard"}}},
        {"two satellites interleaved at one station, closed in the order of their names",
         100,
         {{0, "ORVE2"}, {1}, {10, "ORVE2"}, {11}, {20, "ORVE2"}},
         {{1, 11, 2}, {0, 20, 3, "ORVE2"}}},
    };
    for (const Row& row : rows)
        expectPasses(row);
}

TEST(PassFinder, ClosesThePassesALiveFrameWouldNotJoin)
{
    std::vector<Pass> found;
    PassFinder finder(seconds(100), [&](const Pass& pass) { found.push_back(pass); });
    finder.add({.satellite = "ORVE1", .station = "Kiruna", .time = at(0)});
    finder.add({.satellite = "ORVE1", .station = "Kiruna", .time = at(10)});
    finder.add({.satellite = "ORVE2", .station = "Kiruna", .time = at(50)});
    finder.closeBefore(at(110));  // a frame at 110 s would still join ORVE1's pass
    EXPECT_TRUE(found.empty());
    // ORVE1 was last heard at 10 s, so anything after 110 s is too late for it. ORVE2 was last
    // heard at 50 s and stays open, as a frame up to 150 s could still join it.
    finder.closeBefore(at(110.000000001));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].satellite, "ORVE1");
    EXPECT_EQ(found[0].los, at(10));
    // Reports what is still open and nothing twice: ORVE1's pass, closed above, does not come
    // again.
    finder.finish();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].satellite, "ORVE2");
}

TEST(PassFinder, GivesFramesPerOutcomeEachValuesRangeTheStatesReachedAndTheHighestElevation)
{
    const std::size_t battery = *limits::keyIndex("battery_voltage");
    const std::size_t temperature = *limits::keyIndex("battery_temp");
    const std::size_t week = *limits::keyIndex("gps_week");
    // Marks a value the frame did not carry. Each array is filled with it first, so that a field
    // not set below counts as missing and stays out of the pass's range.
    const double none = limits::kNoLimit;
    limits::Values first, second, third;
    first.fill(none);
    second.fill(none);
    third.fill(none);
    first[week] = second[week] = third[week] = 2400;
    first[battery] = 12.1;
    first[temperature] = 20;
    second[battery] = 10.2;  // no housekeeping on the third
    second[temperature] = 25;
    // The counts are set by hand to agree with the checks: one red check in `red`, two yellow ones
    // in `yellow`.
    limits::States red, yellow;
    red.checks[battery].state = limits::State::RedLow;
    red.red = 1;
    yellow.checks[temperature].state = limits::State::YellowHigh;
    yellow.checks[battery].state = limits::State::YellowLow;
    yellow.yellow = 2;

    std::vector<Pass> found;
    PassFinder finder(std::nullopt, [&](const Pass& pass) { found.push_back(pass); });
    // The frame is filled by position, so the arguments must follow the order of its members. It
    // holds the address of the values, which live until the end of the test.
    const auto frame = [&](double time, Outcome outcome, const limits::Values& values,
                           const limits::States* states, std::optional<double> elevation) {
        finder.add({"ORVE3", "Kiruna", at(time), outcome, &values, states, elevation});
    };
    // The highest elevation comes in the second frame, between one without any and two lower ones,
    // so neither the first nor the last value seen would pass for the maximum.
    frame(0, Outcome::Full, first, nullptr, std::nullopt);
    frame(10, Outcome::Full, second, &red, 41.25);
    frame(20, Outcome::NoHousekeeping, third, &yellow, 12.5);
    frame(30, Outcome::Stopped, third, nullptr, -0.5);
    finder.finish();

    ASSERT_EQ(found.size(), 1u);
    const Pass& pass = found[0];
    EXPECT_EQ(pass.frames, 4u);
    EXPECT_EQ(pass.framesOf(Outcome::Full), 2u);
    EXPECT_EQ(pass.framesOf(Outcome::NoHousekeeping), 1u);
    EXPECT_EQ(pass.framesOf(Outcome::Stopped), 1u);
    EXPECT_EQ(pass.framesOf(Outcome::NotAFrame), 0u);
    // The range comes from the first two frames, 12.1 and 10.2; the two that lack the value must
    // leave it alone.
    EXPECT_EQ(pass.minimum[battery], 10.2);
    EXPECT_EQ(pass.maximum[battery], 12.1);
    EXPECT_EQ(pass.minimum[temperature], 20);
    EXPECT_EQ(pass.maximum[temperature], 25);
    EXPECT_EQ(pass.minimum[week], 2400);
    EXPECT_EQ(pass.maximum[week], 2400);
    EXPECT_TRUE(std::isnan(pass.minimum[*limits::keyIndex("x")]));  // no frame had it
    EXPECT_TRUE(std::isnan(pass.maximum[*limits::keyIndex("x")]));
    // The states add up over the frames instead of the worst replacing the others: the battery was
    // low in red at 10 s and low in yellow at 20 s, and both remain.
    EXPECT_TRUE(pass.reached(battery, limits::State::RedLow));
    EXPECT_TRUE(pass.reached(battery, limits::State::YellowLow));
    EXPECT_FALSE(pass.reached(battery, limits::State::RedHigh));
    EXPECT_TRUE(pass.reached(temperature, limits::State::YellowHigh));
    EXPECT_FALSE(pass.reached(temperature, limits::State::RedHigh));
    // Frames did carry checks, but none set a state for the week, so its set stays empty.
    EXPECT_EQ(pass.states[week], 0);
    EXPECT_EQ(pass.maxElevation, 41.25);
}

TEST(PassFinder, TakesInstantsAsFarApartAsTheyGo)
{
    // The whole span from min to max does not fit in a signed 64-bit count of nanoseconds, so a
    // plain subtraction of two such instants would overflow. The 100 and 200 years used here do
    // fit, at about 3.2e18 and 6.3e18 ns against a limit of 9.2e18.
    const Instant lateBy100Years = Instant::max() - hours(24 * 365 * 100);
    for (const std::optional<nanoseconds> gap :
         {std::optional<nanoseconds>(), std::optional<nanoseconds>(hours(24 * 365 * 200))}) {
        SCOPED_TRACE(gap ? "200 years" : "the usual spacing's");
        std::vector<Pass> found;
        PassFinder finder(gap, [&](const Pass& pass) { found.push_back(pass); });
        // The second max joins the first at a distance of zero and min stands alone. The last
        // frame, 100 years before max, exceeds the usual spacing's gap but lies within 200 years.
        for (const Instant time : {Instant::max(), Instant::min(), Instant::max(), lateBy100Years})
            finder.add({.satellite = "ORVE1", .station = "Kiruna", .time = time});
        finder.closeBefore(Instant::max());
        finder.finish();
        // Summed over the passes to show that no frame is lost or counted twice, however they were
        // divided.
        std::uint64_t frames = 0;
        for (const Pass& pass : found)
            frames += pass.frames;
        EXPECT_EQ(frames, 4u);
        EXPECT_EQ(found.size(), gap ? 2u : 3u);  // 200 years join the last to the first
    }
}

TEST(PassFinder, HasNoElevationWhereNoFrameHadOne)
{
    std::vector<Pass> found;
    PassFinder finder(std::nullopt, [&](const Pass& pass) { found.push_back(pass); });
    finder.add({.satellite = "ORVE1", .station = "Kiruna", .time = at(0)});
    finder.finish();
    ASSERT_EQ(found.size(), 1u);
    // Empty rather than 0, which would be a real elevation, on the horizon.
    EXPECT_FALSE(found[0].maxElevation);
}

}  // namespace
}  // namespace orvella::passes
