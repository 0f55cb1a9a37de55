/*
 * Hand-made samples go through the series and chart classes, and text goes through the option
 * parsers and the sample reader, with the results checked against tables of expected values. The
 * lower tests feed a TelemetrySeries directly and look at line pieces, value ranges, bucket width
 * and spacing. The middle ones feed a ChartData, which keeps a series per satellite, and look at
 * its axis, its counts of frames out of limits and its selection. The tests share no state beyond
 * constants: each builds its own objects, mostly one per table row. Samples must be added before a
 * result is asked for, and channels are addressed by index.
 */
#include "chart/telemetry_series.h"

#include <cmath>
#include <limits>

#include <set>

#include <gtest/gtest.h>

#include "chart/chart_data.h"
#include "chart/sample_reader.h"
#include "chart/time_option.h"
#include "limits/limits.h"
#include "tests/support/sample_frames.h"

namespace orvella::chart {
namespace {

// As a gap this switches off breaking at pauses, so that only missing values split a line. It also
// serves as a value that must be left out, and as the direction for nextafter.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Every channel gets the same value and is marked present, so a test may look at any channel, or
// at a whole group, and expect the same numbers.
Sample sample(double time, double value, std::string satellite = "ORVE1")
{
    Sample s;
    s.time = time;
    s.satellite = std::move(satellite);
    s.values.fill(value);
    s.present.fill(true);
    return s;
}

// Sets only the time and the satellite. The tests rely on a new Sample having no channel marked
// present.
Sample withoutHousekeeping(double time)
{
    Sample s;
    s.time = time;
    s.satellite = "ORVE1";
    return s;
}

// Masks in the order of kChannels, three voltages and then five temperatures. They choose the
// channels that range() merges, and kDegrees also serves as a Selection's channels.
constexpr std::array<bool, kChannelCount> kVolts{true, true, true, false, false, false, false, false};
constexpr std::array<bool, kChannelCount> kDegrees{false, false, false, true, true, true, true, true};

// Other tests use bare indexes: 0 for the battery voltage, 3 for its temperature, 4 for avr1_temp,
// and below 3 for volts. A change of order in kChannels has to be carried through to them and to
// the two masks.
TEST(TelemetrySeries, ChannelsAreTheVoltagesThenTheTemperatures)
{
    EXPECT_EQ(kChannels[0].field->key, "battery_voltage");
    EXPECT_TRUE(kChannels[2].volts);
    EXPECT_EQ(kChannels[3].field->key, "battery_temp");
    EXPECT_FALSE(kChannels[3].volts);
    EXPECT_EQ(kChannels[7].field->key, "vreg_box_temp");
}

// Only the number of points in each piece is compared, which shows where a line breaks and where
// columns merge samples. A row without pieces expects an empty list.
TEST(TelemetrySeries, LinesAndGaps)
{
    const struct {
        const char* name;
        std::vector<Sample> samples;
        // With 3000 columns each is 1 s wide, so samples 10 s apart keep a point each. With 30
        // columns each is 100 s wide, so the samples at 0 to 30 s fall into one column and the
        // break at 20 s disappears.
        std::size_t columns;  // across 0 to 3000 s
        // In seconds. The pause from 10 s to 2000 s is 1990 s long: it breaks the line at a gap of
        // 100 and leaves it whole at 5000.
        double gap;
        std::vector<std::size_t> points;  // per piece
    } rows[] = {
        {"one line", {sample(0, 1), sample(10, 2), sample(20, 3)}, 3000, kInfinity, {3}},
        {"frames without housekeeping break the line",
         {sample(0, 1), sample(10, 2), withoutHousekeeping(20), sample(30, 3), sample(40, 3)},
         3000,
         kInfinity,
         {2, 2}},
        {"a lone frame between placeholders is a piece of its own",
         {sample(0, 1), withoutHousekeeping(10), sample(20, 2), withoutHousekeeping(30), sample(40, 3)},
         3000,
         kInfinity,
         {1, 1, 1}},
        {"a break narrower than two columns does not show",
         {sample(0, 1), sample(10, 2), withoutHousekeeping(20), sample(30, 3)},
         30,
         kInfinity,
         {2}},  // one column of 100 s: its minimum and maximum
        {"a pause longer than the gap breaks the line",
         {sample(0, 1), sample(10, 2), sample(2000, 3), sample(2010, 3)},
         3000,
         100,
         {2, 2}},
        {"a pause shorter than the gap does not",
         {sample(0, 1), sample(10, 2), sample(2000, 3)},
         3000,
         5000,
         {3}},
        {"only frames without housekeeping",
         {withoutHousekeeping(0), withoutHousekeeping(10)},
         3000,
         kInfinity,
         {}},
        {"samples out of order",
         {sample(30, 3), sample(0, 1), withoutHousekeeping(20), sample(10, 2), sample(40, 4)},
         3000,
         kInfinity,
         {2, 2}},
    };
    for (const auto& row : rows) {
        // The checks below are the same for every row, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(row.name);
        TelemetrySeries series;
        // Added in the row's own order. The row out of order has its placeholder at 20 s added
        // third, yet the pieces must come out by time: 0 and 10 s, then 30 and 40 s.
        for (const Sample& s : row.samples)
            series.add(s);
        const auto pieces = series.lines(0, {0, 3000}, row.columns, row.gap);
        std::vector<std::size_t> points;
        for (const auto& piece : pieces)
            points.push_back(piece.points.size());
        EXPECT_EQ(points, row.points);
    }
}

// The largest sizes a record's field holds: a 16-bit temperature; a voltage count whose product
// with the multiplier stays in 32 bits, which is 12233 counts at 175540 and 19515 at 110040.
TEST(TelemetrySeries, ValuesNoRecordCanHoldAreLeftOut)
{
    // The product is taken in int before the division: 12233 * 175540 is 2,147,380,820, just below
    // the 32-bit limit of 2,147,483,647. One count more would overflow, which a constexpr does not
    // compile.
    constexpr double kBattery = 12233 * 175540 / 4456448.0;  // 481.86 V
    // Here 19515 * 110040 is 2,147,430,600, and one count more would pass 32 bits too. The bus has
    // a different multiplier and divisor from the battery, hence a limit of its own.
    constexpr double kBus5v = 19515 * 110040 / 6553600.0;    // 327.67 V
    const struct {
        const char* name;
        std::size_t channel;
        double value;
        // The limits are inclusive: the largest value is kept, and the very next double above it,
        // from nextafter, is not. The 12 V bus shares the battery's limit.
        bool kept;
    } rows[] = {
        {"battery at its largest", 0, kBattery, true},
        {"battery at its smallest", 0, -kBattery, true},
        {"battery just above", 0, std::nextafter(kBattery, kInfinity), false},
        {"5 V bus at its largest", 1, kBus5v, true},
        {"5 V bus just above", 1, std::nextafter(kBus5v, kInfinity), false},
        {"12 V bus at its smallest", 2, -kBattery, true},
        {"12 V bus at the battery's one past", 2, std::nextafter(kBattery, kInfinity), false},
        {"temperature 32767", 3, 32767, true},
        {"temperature -32768", 7, -32768, true},
        {"temperature 32768", 4, 32768, false},
        {"temperature -32769", 5, -32769, false},
        {"1e308", 6, 1e308, false},
        {"-1e308", 0, -1e308, false},
        {"infinity", 3, kInfinity, false},
        {"minus infinity", 1, -kInfinity, false},
        {"NaN", 2, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the channel under test is present in this sample, so nothing else in it can affect
        // the range of the group.
        Sample s = withoutHousekeeping(100);
        s.values[row.channel] = row.value;
        s.present[row.channel] = true;
        TelemetrySeries series;
        // Good neighbours at 0 s and 200 s surround the tested value at 100 s. They fix the range
        // at 1 to 2 without it, and they give the line two ends to be split between.
        series.add(sample(0, 1));
        series.add(s);
        series.add(sample(200, 2));
        const bool volts = row.channel < 3;
        // The mask must be that of the tested channel's group, or the range would stay at 1 to 2
        // even for a value that is kept.
        const auto [low, high] = series.range(volts ? kVolts : kDegrees, {0, 200});
        // A kept -481.86 gives a range of -481.86 to 2, and a kept 481.86 gives 1 to 481.86. A
        // value left out gives 1 to 2, so an infinity or a NaN must not reach the minimum or
        // maximum.
        EXPECT_EQ(low, row.kept ? std::min(row.value, 1.0) : 1.0);
        EXPECT_EQ(high, row.kept ? std::max(row.value, 2.0) : 2.0);
        // Left out, it is a gap, as in a frame without the value.
        EXPECT_EQ(series.lines(row.channel, {0, 200}, 200, kInfinity).size(), row.kept ? 1u : 2u);
    }
}

TEST(TelemetrySeries, ManySamplesKeepTheirExtremesInBoundedBuckets)
{
    TelemetrySeries series;
    constexpr std::int64_t kSamples = 1'000'000;
    // The usual values run from 0 to 9, so 99 and -99, one sample each, stand out as the only
    // possible extremes.
    for (std::int64_t t = 0; t < kSamples; ++t)
        series.add(sample(static_cast<double>(t * 7),
                          t == 123'457 ? 99.0 : (t == 654'321 ? -99.0 : static_cast<double>(t % 10))));
    EXPECT_EQ(series.sampleCount(), static_cast<std::uint64_t>(kSamples));
    // 2000 columns across this span are 3500 s wide and take in 500 samples each, so nearly all
    // samples must be merged.
    const TimeSpan all{0, 7.0 * kSamples};
    const auto pieces = series.lines(0, all, 2000, kInfinity);
    ASSERT_EQ(pieces.size(), 1u);
    // Two points per column, a minimum and a maximum, with room for one column beyond the 2000
    // asked for.
    EXPECT_LE(pieces[0].points.size(), 2u * 2001);
    // The frames of a piece count the samples behind it, not the points left after merging.
    EXPECT_EQ(pieces[0].frames, static_cast<std::uint64_t>(kSamples));
    // Each pixel column's range is kept: the single spikes survive the reduction.
    double low = 0, high = 0;
    // Both start at 0, which lies between the spikes and so cannot stand in for either.
    for (const auto& point : pieces[0].points) {
        low = std::min(low, point.value);
        high = std::max(high, point.value);
    }
    EXPECT_EQ(high, 99.0);
    EXPECT_EQ(low, -99.0);
    // The parentheses around the pair keep the preprocessor from taking its comma as one between
    // macro arguments.
    EXPECT_EQ(series.range(kVolts, all), (std::pair{-99.0, 99.0}));
    // 7 million seconds in at most 32768 buckets: 256 s each, and no wider.
    EXPECT_EQ(series.bucketSeconds(), 256.0);
}

// A frame whose week has a bit error lies 39 years away: it takes a bucket of its own and
// leaves the others as fine as they were.
TEST(TelemetrySeries, AStrayTimeKeepsTheBucketsFine)
{
    TelemetrySeries series;
    // Added first, so the day's frames arrive when the series already holds a far-off time. Equal
    // buckets from here to the last frame would have to be over 37,000 s wide to keep to 32768.
    series.add(sample(1296086400.0 - 39 * 365.25 * 86400, 5));
    // A day of frames 10 s apart. The values change from frame to frame, so neighbours differ.
    for (int t = 0; t < 8640; ++t)
        series.add(sample(1296086400.0 + 10 * t, t % 7));
    // A day's 86,400 s over 32768 buckets is about 2.64 s each, and the next power of two is 4.
    EXPECT_LE(series.bucketSeconds(), 4.0);
    // Columns are 1 s wide. The frames at 0, 10 and so on to 60 s make seven points, and the one
    // at 70 s makes the eighth. The gap of 100 s is longer than the 10 s step but far shorter than
    // the way to the stray frame, which therefore stands apart.
    const auto pieces = series.lines(0, {1296086400.0, 1296086400.0 + 60}, 60, 100);
    ASSERT_EQ(pieces.size(), 2u);  // the stray frame, as the line's way in from the left, apart
    // 00:00:00 to 00:01:00 and the frame after, as the way out: each frame its own point.
    EXPECT_EQ(pieces[1].points.size(), 8u);
}

// A column's two points are its extremes at their own times, in the order they came, so that
// the readout gives the time a value had.
TEST(TelemetrySeries, TheExtremesOfAColumnKeepTheirTimes)
{
    TelemetrySeries series;
    for (int t = 0; t < 100; ++t)
        series.add(sample(t, t == 37 ? 50 : (t == 62 ? -5 : 1)));
    // Alone in the second column, this frame is both its minimum and its maximum and gives a
    // single point. With the two of the first column that makes three.
    series.add(sample(150, 2));
    const auto pieces = series.lines(0, {0, 200}, 2, kInfinity);  // 100 s columns
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_EQ(pieces[0].points.size(), 3u);
    EXPECT_EQ(pieces[0].points[0].time, 37.0);  // the maximum came first
    EXPECT_EQ(pieces[0].points[0].value, 50.0);
    EXPECT_EQ(pieces[0].points[1].time, 62.0);
    EXPECT_EQ(pieces[0].points[1].value, -5.0);
    EXPECT_EQ(pieces[0].points[2].time, 150.0);
    // Widened buckets keep them too.
    TelemetrySeries wide;
    for (int t = 0; t < 100; ++t)
        wide.add(sample(t, t == 37 ? 50 : (t == 62 ? -5 : 1)));
    // These frames stretch the series to about 10 million seconds. Within 32768 buckets that means
    // over 305 s each, wider than the 0 to 100 s looked at below, so the exact times must have
    // been carried along as buckets were merged.
    for (int t = 0; t < 100000; ++t)
        wide.add(sample(1000 + 100 * t, 1));
    const auto coarse = wide.lines(0, {0, 100}, 1, kInfinity);
    ASSERT_EQ(coarse.size(), 1u);
    // At least two, not exactly two: the line may also lead out to a frame to the right of the
    // window.
    ASSERT_GE(coarse[0].points.size(), 2u);
    EXPECT_EQ(coarse[0].points[0].time, 37.0);
    EXPECT_EQ(coarse[0].points[1].time, 62.0);
}

TEST(TelemetrySeries, TheUsualSpacing)
{
    TelemetrySeries series;
    // Without samples there is no spacing. NaN does not equal itself, so it takes isnan to check
    // for it.
    EXPECT_TRUE(std::isnan(series.usualSpacing()));
    // Frames every 10 s, a pass every 90 minutes: the 10 s is the usual spacing, within the
    // quarter octave it is counted in.
    for (int pass = 0; pass < 10; ++pass)
        for (int k = 0; k < 48; ++k)
            series.add(sample(pass * 5400.0 + k * 10.0, 1));
    // Of the 479 steps, 470 are 10 s and nine are pauses of 4930 s. A mean would give about 102 s,
    // so the result has to follow the most common step. The upper bound below is about 11.89 s.
    EXPECT_GE(series.usualSpacing(), 10.0);
    EXPECT_LT(series.usualSpacing(), 10.0 * std::exp2(0.25));
    // Without a gap from the user it is ten times the usual spacing, here 100 s to 119 s, which
    // bridges a few lost frames and still breaks between passes. A given gap is taken as it is.
    EXPECT_EQ(ChartData::gapOf(series, std::nullopt), 10 * series.usualSpacing());
    EXPECT_EQ(ChartData::gapOf(series, 600.0), 600.0);
}

// 2011-01-27 00:00:00 UTC.
constexpr double kDay = 1296086400;

// The axis must run from the first to the last frame that belongs to the bulk, leave strays off
// and count them. The basic log has a frame each minute for thirty days, so its last lies 60 s
// before the end of the thirtieth day.
TEST(ChartData, TheAxisCoversTheBulk)
{
    const struct {
        const char* name;
        std::vector<Sample> extra;
        TimeSpan span;
        // Frames with values that lie off the axis. Records without values are not counted here,
        // however far away they are.
        std::uint64_t outside;
    } rows[] = {
        {"thirty days", {}, {kDay, kDay + 30 * 86400.0 - 60}, 0},
        {"two frames of a week with a bit error (400 for 1620)",
         {sample(kDay - 1220 * 604800.0, 1), sample(kDay - 1220 * 604800.0 + 60, 1)},
         {kDay, kDay + 30 * 86400.0 - 60},
         2},
        {"a frame 39 years ahead",
         {sample(kDay + 39 * 365.25 * 86400, 1)},
         {kDay, kDay + 30 * 86400.0 - 60},
         1},
        {"a frame two days after the rest is not stray",
         {sample(kDay + 32 * 86400.0, 1)},
         {kDay, kDay + 32 * 86400.0},
         0},
        {"records without values do not widen it",
         {withoutHousekeeping(kDay - 1220 * 604800.0), withoutHousekeeping(kDay + 400 * 86400.0)},
         {kDay, kDay + 30 * 86400.0 - 60},
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChartData data;
        // The frames alternate between two satellites, and one axis has to cover both.
        for (int minute = 0; minute < 30 * 24 * 60; ++minute)
            data.add(sample(kDay + minute * 60.0, minute % 5, minute % 2 ? "ORVE1" : "ORVE2"));
        // Extra samples come last, whatever their time, so the axis cannot depend on the order of
        // arrival.
        for (const Sample& s : row.extra)
            data.add(s);
        const auto axis = data.axis();
        EXPECT_EQ(axis.span.from, row.span.from);
        EXPECT_EQ(axis.span.to, row.span.to);
        EXPECT_EQ(axis.outside, row.outside);
    }
}

// A short log, 50 frames 1 s apart, and one more: the bulk is under a minute wide, so the axis
// reaches a minute beyond it. Of 51 frames the bulk runs from the second to the 50th by time:
// with the one more after them, from 1 s to 49 s, so that a frame up to 109 s is in; with it
// before them, from 0 s to 48 s, so that one from -60 s on is in.
TEST(ChartData, TheAxisReachesAMinuteBeyondAShortBulk)
{
    const struct {
        const char* name;
        // Quarters of a second are exact in a double of this size, so the rows on either side of
        // the limit really differ and the sums compare exactly.
        double extra;  // seconds from the first of the 50
        // The axis ends at frames, not at the limit itself. With the extra frame at 109.25 s
        // outside, it stops at the last of the 50, at 49 s, and not at 109 s.
        TimeSpan span;
        std::uint64_t outside;
    } rows[] = {
        {"a minute after the bulk's end: in", 109, {kDay, kDay + 109}, 0},
        {"a quarter second more: outside", 109.25, {kDay, kDay + 49}, 1},
        {"a minute before the bulk's start: in", -60, {kDay - 60, kDay + 49}, 0},
        {"a quarter second more: outside", -60.25, {kDay, kDay + 49}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChartData data;
        for (int second = 0; second < 50; ++second)
            data.add(sample(kDay + second, 1));
        data.add(sample(kDay + row.extra, 1));
        const auto axis = data.axis();
        EXPECT_EQ(axis.span.from, row.span.from);
        EXPECT_EQ(axis.span.to, row.span.to);
        EXPECT_EQ(axis.outside, row.outside);
    }
}

// A frame with a value in red counts as red, whatever else it has; one with a value in
// yellow and none in red as yellow; each frame once.
TEST(ChartData, FramesOutOfLimits)
{
    const auto loaded = limits::parse("[limits]\n"
                                      "battery_voltage = { red_low = 10, yellow_low = 11, yellow_high = 13, "
                                      "red_high = 14 }\n"
                                      "battery_temp = { yellow_high = 30, red_high = 40 }\n"
                                      "[satellite.ORVE2.limits]\n"
                                      "battery_voltage = { yellow_high = 11.5, red_high = 11.8 }\n",
                                      "limits.toml");
    // The limits are dereferenced below, so the test has to stop here if the text did not parse.
    ASSERT_TRUE(loaded.limits);
    // The battery's voltage and temperature; the other values at 5, in limits.
    const auto frame = [](double volts, double degrees, std::string satellite = "ORVE1") {
        Sample s = sample(kDay, 5, std::move(satellite));
        s.values[0] = volts;
        s.values[3] = degrees;
        return s;
    };
    // The values 9 and 45 stay in place and would both be red. Only the cleared flags keep the
    // frame from being counted.
    Sample noHousekeeping = frame(9, 45);
    noHousekeeping.present.fill(false);
    // With temperatures alone selected, the frame of 9 V and 35 degrees counts as yellow: its red
    // voltage is not charted.
    Selection temperatures;
    temperatures.channels = kDegrees;
    const struct {
        const char* name;
        std::vector<Sample> frames;
        Selection selection;
        // Red first, then yellow. In the row of frames apart, 9 V is the one red, 35 degrees is a
        // yellow, and 13.5 V with 35 degrees is the second yellow, counted once.
        ChartData::OutOfLimits out;  // of ORVE1, else of the one satellite given
    } rows[] = {
        {"in limits", {frame(12, 20)}, {}, {0, 0}},
        {"yellow", {frame(10.5, 20)}, {}, {0, 1}},
        {"red", {frame(9, 20)}, {}, {1, 0}},
        {"red and yellow in one frame: red", {frame(9, 35)}, {}, {1, 0}},
        {"yellow and red in one frame: red", {frame(13.5, 45)}, {}, {1, 0}},
        {"two yellows in one frame: one frame", {frame(13.5, 35)}, {}, {0, 1}},
        {"frames apart", {frame(9, 20), frame(12, 35), frame(13.5, 35), frame(12, 20)}, {}, {1, 2}},
        {"a value not charted is not counted", {frame(9, 35)}, temperatures, {0, 1}},
        {"a frame without housekeeping is not counted", {noHousekeeping}, {}, {0, 0}},
        {"a value no record can hold is not counted", {frame(1e308, 20)}, {}, {0, 0}},
        {"a satellite's own limits", {frame(12, 20, "ORVE2")}, {}, {1, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A pointer to the limits inside loaded, which outlives every ChartData made here.
        ChartData data(row.selection, &*loaded.limits);
        for (const Sample& s : row.frames)
            data.add(s);
        // Takes the satellite from the first frame, so a row needs at least one frame and all its
        // frames from one satellite. At 12 V, ORVE1 is in limits, while ORVE2 is past its own
        // red_high of 11.8.
        const auto out = data.outOfLimits(row.frames[0].satellite);
        EXPECT_EQ(out.red, row.out.red);
        EXPECT_EQ(out.yellow, row.out.yellow);
    }
}

// A selection of a time range and satellites (none: all).
Selection selecting(std::optional<double> from, std::optional<double> to,
                    std::set<std::string> satellites = {})
{
    // An end left as nullopt is open on that side.
    Selection selection;
    selection.from = from;
    selection.to = to;
    selection.satellites = std::move(satellites);
    return selection;
}

TEST(ChartData, ASeriesPerSatelliteAndTheSelection)
{
    const struct {
        const char* name;
        Selection selection;
        // In order of name, whatever order the selection gives. A satellite whose frames are all
        // left out must not appear with a count of zero: from 20 s on, ORVE2 is gone from the
        // list.
        std::vector<std::pair<std::string, std::uint64_t>> satellites;  // frames each
    } rows[] = {
        {"all", {}, {{"ORVE1", 4}, {"ORVE2", 2}, {"ORVE3", 2}}},
        {"from, inclusive", selecting(kDay + 20, std::nullopt), {{"ORVE1", 2}, {"ORVE3", 2}}},
        {"to, inclusive", selecting(std::nullopt, kDay + 10), {{"ORVE1", 2}, {"ORVE2", 2}}},
        {"from and to", selecting(kDay + 5, kDay + 25), {{"ORVE1", 2}, {"ORVE2", 1}, {"ORVE3", 1}}},
        {"two satellites",
         selecting(std::nullopt, std::nullopt, {"ORVE3", "ORVE1"}),
         {{"ORVE1", 4}, {"ORVE3", 2}}},
        {"a satellite with no frames", selecting(std::nullopt, std::nullopt, {"ORVE9"}), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChartData data(row.selection);
        // ORVE1 sends at all four times, ORVE2 at 0 and 10 s, ORVE3 at 20 and 30 s. That makes the
        // 4, 2 and 2 frames of the first row, and puts the inclusive limits of 10 and 20 s exactly
        // on frames.
        for (const double t : {0.0, 10.0, 20.0, 30.0}) {
            data.add(sample(kDay + t, 1, "ORVE1"));
            data.add(sample(kDay + t, 1, t < 15 ? "ORVE2" : "ORVE3"));
        }
        std::vector<std::pair<std::string, std::uint64_t>> satellites;
        for (const auto& [name, series] : data.satellites())
            satellites.emplace_back(name, series.sampleCount());
        EXPECT_EQ(satellites, row.satellites);
        EXPECT_EQ(data.empty(), row.satellites.empty());
    }
}

TEST(TimeOption, DatesAndTimes)
{
    const struct {
        const char* text;
        // True where the time closes a range. It matters for a bare date only; a text with a time
        // of day gives the same result either way.
        bool end;
        // In UTC, with an offset subtracted: 06:00+02:00 is 04:00, and 06:00-0130 is 07:30. A
        // count of seconds, a day the month lacks or trailing text gives nullopt.
        std::optional<double> seconds;
    } rows[] = {
        {"2011-01-27", false, kDay},
        {"2011-01-27", true, kDay + 86400 - 1e-6},  // --to with a date takes the whole day
        {"2011-01-27T06:00", false, kDay + 6 * 3600},
        {"2011-01-27T06:00", true, kDay + 6 * 3600},
        {"2011-01-27 06:00:30", false, kDay + 6 * 3600 + 30},
        {"2011-01-27T06:00:30.25Z", false, kDay + 6 * 3600 + 30.25},
        {"2011-01-27T06:00+02:00", false, kDay + 4 * 3600},
        {"2011-01-27T06:00:00-0130", false, kDay + 7.5 * 3600},
        {"2011-01-27T06:00Z", false, kDay + 6 * 3600},
        {"27/01/2011", false, std::nullopt},
        {"1296086400", false, std::nullopt},
        {"", false, std::nullopt},
        {"2011-01-27T25:00", false, std::nullopt},
        {"2011-02-30", false, std::nullopt},
        {"2011-01-27x", false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto seconds = parseTimeOption(row.text, row.end);
        // An ASSERT leaves the whole test, so a mismatch here also skips the rows after it.
        ASSERT_EQ(seconds.has_value(), row.seconds.has_value());
        if (seconds) {
            // Doubles near 1.3e9 are about 2.4e-7 s apart, so sums formed in different ways may
            // differ in the last places. This comparison allows for that.
            EXPECT_DOUBLE_EQ(*seconds, *row.seconds);
        }
    }
}

// A bare number counts as seconds, and fractions are allowed: 1.5h is 5400. Zero, negative
// numbers, a unit without a number, an unknown unit and a space before the unit are refused.
TEST(TimeOption, Durations)
{
    const struct {
        const char* text;
        std::optional<double> seconds;
    } rows[] = {
        {"90s", 90},           {"15m", 900},       {"2h", 7200},        {"1d", 86400},
        {"1w", 604800},        {"600", 600},       {"1.5h", 5400},      {"0", std::nullopt},
        {"-5m", std::nullopt}, {"", std::nullopt}, {"h", std::nullopt}, {"5x", std::nullopt},
        {"5 m", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parseDuration(row.text), row.seconds);
    }
}

TEST(SampleReader, RecordsAndBeaconLines)
{
    const std::string frame = samples::ascii(samples::fullFrame());
    // The frame's week 1620 and 345678.5 s are 2011-01-27 00:01:18 as the window counts them;
    // GPS time was 15 s ahead of UTC then.
    constexpr double kFrameUtc = 1296086478 - 15;
    const struct {
        const char* name;
        std::string line;
        // Asks for the reception time instead of the frame's own. A line that has none gives no
        // sample; there is no falling back to the frame's time.
        bool received;
        // With nullopt the reader must return no sample, and the fields after it are not looked
        // at.
        std::optional<double> time;
        std::string satellite;
        // Zero stands for no value: the checks below then expect the channel to be absent and its
        // stored number to be 0. The full frame's 255 counts come to about 10.04 V.
        double battery;  // volts, where there is a value
        bool hasAvr1;
    } rows[] = {
        {"a beacon line", frame, false, kFrameUtc, "ORVE1", 255 * 175540 / 4456448.0, true},
        {"a beacon line with a reception time", "2011-01-27T00:01:20.5Z " + frame, false, kFrameUtc, "ORVE1",
         255 * 175540 / 4456448.0, true},
        {"by its reception time", "2011-01-27T00:01:20.5Z " + frame, true, 1296086480.5, "ORVE1",
         255 * 175540 / 4456448.0, true},
        {"by a reception time it lacks", frame, true, std::nullopt, "", 0, false},
        {"a record",
         R"({"utc":"2011-01-27T00:01:03Z","satellite":"ORVE2","battery_voltage":10.5,"avr1_temp":-12,"raw":"F\"x\\"})",
         false, kFrameUtc, "ORVE2", 10.5, true},
        {"a record by its reception time",
         R"({"received":"2011-01-27T02:01:20+02:00","utc":"2011-01-27T00:01:03Z","battery_voltage":10.5})",
         true, 1296086480, "", 10.5, false},
        {"a record without housekeeping", R"( { "utc" : "2011-01-27T00:01:03Z" , "x" : null } )", false,
         kFrameUtc, "", 0, false},
        {"an escaped key: read by the full parser",
         R"({"\u0075tc":"2011-01-27T00:01:03Z","satellite":"ORVE3","battery_voltage":1.5})", false, kFrameUtc,
         "ORVE3", 1.5, false},
        {"a nested value: read by the full parser",
         R"({"utc":"2011-01-27T00:01:03Z","n":[1],"battery_voltage":2})", false, kFrameUtc, "", 2, false},
        {"a record without a time", R"({"outcome":"not-a-frame","raw":"hello"})", false, std::nullopt, "", 0,
         false},
        {"broken JSON", R"({"utc":"2011-01-27T00:01:03Z",)", false, std::nullopt, "", 0, false},
        {"not a frame", "hello", false, std::nullopt, "", 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SampleReader reader(row.received);
        const auto sample = reader.read(row.line);
        ASSERT_EQ(sample.has_value(), row.time.has_value());
        if (!sample)
            continue;
        EXPECT_EQ(sample->time, *row.time);
        EXPECT_EQ(sample->satellite, row.satellite);
        // A row with a real reading of 0 V could not be told from one without a value, so give
        // such a row another voltage.
        EXPECT_EQ(sample->present[0], row.battery != 0);
        EXPECT_EQ(sample->values[0], row.battery);
        EXPECT_EQ(sample->present[4], row.hasAvr1);
    }
}

}  // namespace
}  // namespace orvella::chart
