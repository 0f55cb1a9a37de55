#include "telemetry_series.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "sample_frames.h"
#include "sample_reader.h"

namespace orvella::chart {
namespace {

Sample sample(std::int64_t time, double value)
{
    Sample s;
    s.utcSeconds = time;
    s.values.fill(value);
    s.present.fill(true);
    return s;
}

Sample withoutHousekeeping(std::int64_t time)
{
    Sample s;
    s.utcSeconds = time;
    return s;
}

TEST(TelemetrySeries, ChannelsAreTheVoltagesThenTheTemperatures)
{
    EXPECT_EQ(kChannels[0].field->key, "battery_voltage");
    EXPECT_TRUE(kChannels[2].volts);
    EXPECT_EQ(kChannels[3].field->key, "battery_temp");
    EXPECT_FALSE(kChannels[3].volts);
    EXPECT_EQ(kChannels[7].field->key, "vreg_box_temp");
}

TEST(TelemetrySeries, LinesAndGaps)
{
    const struct {
        const char* name;
        std::vector<Sample> samples;
        std::size_t pieces;
    } rows[] = {
        {"one line", {sample(0, 1), sample(10, 2), sample(20, 3)}, 1},
        {"frames without housekeeping break the line",
         {sample(0, 1), sample(10, 2), withoutHousekeeping(20), sample(30, 3)},
         2},
        {"a pause without frames does not", {sample(0, 1), sample(10, 2), sample(2000, 3)}, 1},
        {"only frames without housekeeping", {withoutHousekeeping(0), withoutHousekeeping(10)}, 0},
        {"samples out of order", {sample(30, 3), sample(0, 1), withoutHousekeeping(20), sample(10, 2)}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TelemetrySeries series;
        for (const Sample& s : row.samples)
            series.add(s);
        EXPECT_EQ(series.lines(0).size(), row.pieces);
    }
}

// The largest sizes a record's field holds: a 16-bit temperature; a voltage count whose product
// with the multiplier stays in 32 bits, which is 12233 counts at 175540 and 19515 at 110040.
TEST(TelemetrySeries, ValuesNoRecordCanHoldAreLeftOut)
{
    constexpr double kBattery = 12233 * 175540 / 4456448.0;  // 481.86 V
    constexpr double kBus5v = 19515 * 110040 / 6553600.0;    // 327.67 V
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::size_t channel;
        double value;
        bool kept;
    } rows[] = {
        {"battery at its largest", 0, kBattery, true},
        {"battery at its smallest", 0, -kBattery, true},
        {"battery just above", 0, std::nextafter(kBattery, kInfinity), false},
        {"battery just below", 0, std::nextafter(-kBattery, -kInfinity), false},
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
        Sample s = withoutHousekeeping(100);
        s.values[row.channel] = row.value;
        s.present[row.channel] = true;
        TelemetrySeries series;
        series.add(sample(0, 1));
        series.add(s);
        series.add(sample(200, 2));
        const bool volts = row.channel < 3;
        const auto [low, high] = series.range(volts);
        EXPECT_EQ(low, row.kept ? std::min(row.value, 1.0) : 1.0);
        EXPECT_EQ(high, row.kept ? std::max(row.value, 2.0) : 2.0);
        // Left out, it is a gap, as in a frame without the value.
        EXPECT_EQ(series.lines(row.channel).size(), row.kept ? 1u : 2u);
    }
}

TEST(TelemetrySeries, ManySamplesKeepTheirExtremesInBoundedBuckets)
{
    TelemetrySeries series;
    constexpr std::int64_t kSamples = 1'000'000;
    for (std::int64_t t = 0; t < kSamples; ++t)
        series.add(sample(t * 7, t == 123'457 ? 99.0 : (t == 654'321 ? -99.0 : static_cast<double>(t % 10))));
    EXPECT_EQ(series.sampleCount(), static_cast<std::uint64_t>(kSamples));
    EXPECT_EQ(series.firstTime(), 0);
    EXPECT_EQ(series.lastTime(), (kSamples - 1) * 7);
    const auto pieces = series.lines(0);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_LE(pieces[0].size(), 2 * TelemetrySeries::kBuckets);
    // Each pixel column's range is kept: the single spikes survive the reduction.
    double low = 0, high = 0;
    for (const auto& point : pieces[0]) {
        low = std::min(low, point.value);
        high = std::max(high, point.value);
    }
    EXPECT_EQ(high, 99.0);
    EXPECT_EQ(low, -99.0);
    EXPECT_EQ(series.range(true), (std::pair{-99.0, 99.0}));
    // Enough buckets over the samples' span for any chart's width.
    EXPECT_GE(static_cast<double>(series.lastTime() - series.firstTime()) /
                  static_cast<double>(series.bucketSeconds()),
              2000.0);
}

TEST(TelemetrySeries, TheOrderOfTheExtremesInABucketIsKept)
{
    TelemetrySeries series;
    series.add(sample(0, 5));
    series.add(sample(100'000, 5));  // widens the buckets past the next three samples
    series.add(sample(1, 9));
    series.add(sample(2, 1));
    const auto pieces = series.lines(0);
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_GE(pieces[0].size(), 3u);
    EXPECT_EQ(pieces[0][0].value, 9.0);  // the maximum came first
    EXPECT_EQ(pieces[0][1].value, 1.0);
}

}  // namespace
}  // namespace orvella::chart

namespace orvella::chart {
namespace {

TEST(SampleReader, RecordsAndBeaconLines)
{
    const std::string frame = samples::ascii(samples::fullFrame());
    const struct {
        const char* name;
        std::string line;
        bool sample;
        double battery;  // volts, where there is a sample
        bool hasAvr1;
    } rows[] = {
        {"a beacon line", frame, true, 255 * 175540 / 4456448.0, true},
        {"a record",
         R"({"utc":"2011-01-27T00:01:03Z","battery_voltage":10.5,"avr1_temp":-12,"raw":"F\"x\\"})", true,
         10.5, true},
        {"a record without housekeeping", R"( { "utc" : "2011-01-27T00:01:03Z" , "x" : null } )", true, 0,
         false},
        {"an escaped key: read by the full parser",
         R"({"\u0075tc":"2011-01-27T00:01:03Z","battery_voltage":1.5})", true, 1.5, false},
        {"a nested value: read by the full parser",
         R"({"utc":"2011-01-27T00:01:03Z","n":[1],"battery_voltage":2})", true, 2, false},
        {"a record without a time", R"({"outcome":"not-a-frame","raw":"hello"})", false, 0, false},
        {"broken JSON", R"({"utc":"2011-01-27T00:01:03Z",)", false, 0, false},
        {"not a frame", "hello", false, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SampleReader reader;
        const auto sample = reader.read(row.line);
        ASSERT_EQ(sample.has_value(), row.sample);
        if (!sample)
            continue;
        // The frame's true UTC: its GPS time 00:01:18 less the 15 s GPS was ahead in 2011.
        EXPECT_EQ(sample->utcSeconds, 1296086463);
        EXPECT_EQ(sample->present[0], row.battery != 0);
        EXPECT_EQ(sample->values[0], row.battery);
        EXPECT_EQ(sample->present[4], row.hasAvr1);
    }
}

}  // namespace
}  // namespace orvella::chart
