#include "timescale/received_time.h"

#include <gtest/gtest.h>

#include <string>

namespace orvella::timescale {
namespace {

std::string iso(const ReceivedTime& time)
{
    char text[kReceivedTimeLength];
    return {text, putReceivedTime(text, time)};
}

TEST(ReceivedTime, ReadsIsoAndUnixTimes)
{
    const struct {
        const char* text;
        const char* utc;
        std::int64_t nanoseconds;
    } rows[] = {
        {"2011-01-27T00:01:20Z", "2011-01-27T00:01:20Z", 1296086480'000000000},
        {"2011-01-27T02:01:20.25+02:00", "2011-01-27T00:01:20.25Z", 1296086480'250000000},
        {"2011-01-26T19:01:20-0500", "2011-01-27T00:01:20Z", 1296086480'000000000},
        {"2011-01-27T05:31:20+05:30", "2011-01-27T00:01:20Z", 1296086480'000000000},
        {"2011-01-27T01:01:20+01", "2011-01-27T00:01:20Z", 1296086480'000000000},
        {"2011-01-27t00:01:20,5z", "2011-01-27T00:01:20.5Z", 1296086480'500000000},
        {"2011-01-27T00:01:20.1234567891Z", "2011-01-27T00:01:20.123456789Z", 1296086480'123456789},
        {"1296086480", "2011-01-27T00:01:20Z", 1296086480'000000000},
        {"1296086480.000001", "2011-01-27T00:01:20.000001Z", 1296086480'000001000},
        {"0", "1970-01-01T00:00:00Z", 0},
        {"1700-03-01T00:00:00Z", "1700-03-01T00:00:00Z", -8515238400'000000000},
        {"2024-02-29T23:59:59Z", "2024-02-29T23:59:59Z", 1709251199'000000000},
        // Leap seconds: the last tick before the midnight after them, 2017-01-01 being 1483228800.
        {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59Z", 1483228799'999999999},
        {"2016-12-31T23:59:60.5Z", "2016-12-31T23:59:59.9Z", 1483228799'999999999},
        {"2016-12-31T23:59:60.000Z", "2016-12-31T23:59:59.999Z", 1483228799'999999999},
        {"2017-01-01T01:59:60+02:00", "2016-12-31T23:59:59Z", 1483228799'999999999},
        {"2016-12-31T18:59:60.25-0500", "2016-12-31T23:59:59.99Z", 1483228799'999999999},
        {"2015-07-01T05:29:60+05:30", "2015-06-30T23:59:59Z", 1435708799'999999999},
        {"2015-06-30T23:59:60,1234567891Z", "2015-06-30T23:59:59.999999999Z", 1435708799'999999999},
        // The end of a day without a leap second in any list: a station's clock may still insert
        // one there, and the line is kept.
        {"2011-01-27T23:59:60Z", "2011-01-27T23:59:59Z", 1296172799'999999999},
        {"1969-12-31T23:59:60Z", "1969-12-31T23:59:59Z", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto time = parseReceivedTime(row.text);
        ASSERT_TRUE(time);
        EXPECT_EQ(iso(*time), row.utc);
        EXPECT_EQ(time->instant().time_since_epoch().count(), row.nanoseconds);
    }
}

TEST(ReceivedTime, RejectsOtherTexts)
{
    for (const char* text : {
             "",
             "2011-01-27T00:01:20",   // no zone: a local time says nothing certain
             "2011-01-27 00:01:20Z",  // the blank separates the time from the frame
             "2011-02-29T00:00:00Z",  // no such day
             "2011-01-27T24:00:00Z",
             "2016-12-31T23:59:60+02:00",  // 21:59:60 UTC: a leap second only ends a UTC day
             "2017-01-01T00:59:60+02:00",  // 22:59:60 UTC
             "2016-12-31T12:34:60Z",
             "2016-12-31T23:58:60Z",
             "2016-12-31T23:59:61Z",
             "2011-01-27T00:01:20.Z",  // a point without digits
             "2011-01-27T00:01:20+2",
             "2011-01-27T00:01:20+02:0",
             "2011-01-27T00:01:20Zjunk",
             "1296086480.",
             "-1296086480",
             "+1296086480",
             "12960864801296086480",  // beyond 64 bits of nanoseconds
             "1600-01-01T00:00:00Z",  // likewise
             "2300-01-01T00:00:00Z",
             "1296086480s",
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseReceivedTime(text));
    }
}

}  // namespace
}  // namespace orvella::timescale
