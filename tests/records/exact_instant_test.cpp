/*
 * Checks how a decoded frame's week and seconds turn into instants: an exact one from the seconds
 * as written, and one rounded to whole seconds as the window shows it. The first test puts each
 * seconds text into a made frame, decodes it, and compares the GPS and UTC results with nanosecond
 * counts built from the start of the week. The second follows the rounded instant into UTC and
 * into the time shown for either clock, then repeats the UTC part for a week before the GPS epoch.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "records/line_report.h"
#include "tests/support/sample_frames.h"

namespace orvella::records {
namespace {

using namespace std::chrono;

// Week 1620 begins 1620 x 604800 s after the GPS epoch, on 2011-01-23 00:00:00 in GPS time,
// Unix second 1295740800; GPS time was then 15 s ahead of UTC.
constexpr std::int64_t kWeek1620Gps = 979776000'000000000;
constexpr std::int64_t kWeek1620 = 1295740800'000000000;
constexpr std::int64_t kAhead = 15'000000000;

// Takes the day's count since 1970 as it stands and adds the time of day; no leap seconds are put
// in.
timescale::UtcInstant utc(sys_days day, seconds time)
{
    return timescale::UtcInstant{day.time_since_epoch() + time};
}

TEST(ExactInstant, FromTheUnroundedSecondsToTheNanosecond)
{
    const struct {
        const char* name;
        std::u16string_view seconds;  // the frame's 12 characters
        std::int64_t sinceWeek;       // nanoseconds
    } rows[] = {
        {"a half second the window rounds to even", u"345678.50000", 345678'500000000},
        {"a whole second", u"345679.00000", 345679'000000000},
        {"one nanosecond", u"00.000000001", 1},
        {"1.5 ns rounds to 2", u"0.0000000015", 2},
        {"2.5 ns rounds to 2, halves to even", u"0.0000000025", 2},
        {"3.5 ns rounds to 4", u"0.0000000035", 4},
        {"2.6 ns rounds to 3", u"0.0000000026", 3},
        {"0.9999999996 s rounds up into the next second", u"0.9999999996", 1'000000000},
        {"negative seconds reach into the week before", u"-000001.2500", -1'250000000},
        {"the number at the start of the text", u"12.5 seconds", 12'500000000},
        {"no number counts as 0", u"abcdefghijkl", 0},
        {"a whole week carries into the next", u"604800.00000", 604800'000000000},
    };
    LineDecoder decoder;
    // Each offset is added to the week's start without wrapping: -1.25 s gives 979775998.75 s
    // since the GPS epoch, in the week before, and 604800 s lands on the start of the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::u16string frame = samples::makeFrame({.seconds = row.seconds});
        const LineRecord& record = decoder.decodeUtf8(samples::ascii(frame));
        ASSERT_TRUE(record.hasTime());
        EXPECT_EQ(record.exactInstant().time_since_epoch().count(), kWeek1620Gps + row.sinceWeek);
        EXPECT_EQ(timescale::UtcClock::to_sys(record.exactUtc()).time_since_epoch().count(),
                  kWeek1620 + row.sinceWeek - kAhead);
    }
}

TEST(ExactInstant, TheRecordsUtcIsTheWindowsInstantLessTheLeapSeconds)
{
    LineDecoder decoder;
    const LineRecord& record = decoder.decodeUtf8(samples::ascii(samples::fullFrame()));
    // 345678.5 s rounds to 345678: 2011-01-27 00:01:18 as the window shows it, 00:01:03 UTC.
    EXPECT_EQ(record.instant, GpsInstant{980121678s});
    EXPECT_EQ(record.utc(), utc(2011y / January / 27, 63s));
    EXPECT_EQ(record.shownTime(Clock::Gps), sys_days{2011y / January / 27} + 78s);
    EXPECT_EQ(record.shownTime(Clock::Utc), sys_days{2011y / January / 27} + 63s);

    // A week before the GPS epoch: no leap seconds between the two clocks there.
    const LineRecord& before = decoder.decodeUtf8(samples::ascii(samples::makeFrame({.week = u"-001"})));
    // Week -1 starts 604800 s before the epoch, so the instant is -259122 s.
    EXPECT_EQ(before.instant, GpsInstant{-604800s + 345678s});
    EXPECT_EQ(before.utc(), utc(1979y / December / 30, 345678s));
    // The exact time keeps the half second that `instant` and utc() round away.
    EXPECT_EQ(before.exactUtc(), utc(1979y / December / 30, 345678s) + 500ms);
}

}  // namespace
}  // namespace orvella::records
