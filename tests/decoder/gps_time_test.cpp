/*
 * Checks the conversion of a GPS week and seconds text into a UTC date text. The tables cover
 * rounding, lenient reading of the seconds and the limits of the 32-bit arithmetic, and a
 * day-by-day sweep compares the ISO writer with the C library.
 */
#include "decoder/gps_time.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <ctime>

#include "tests/support/sample_frames.h"

namespace orvella {
namespace {

// Halves round to the even second, so 345678.5 gives 345678 and 345679.5 gives 345680. Seconds are
// read as far as they form a number: 61.4s counts as 61 and letters alone as 0. The latest result
// is 3550 * 604800 + 443647 = 2147483647, the largest signed 32-bit value; the earliest is
// -2147483648.
TEST(GpsTime, EdgeValues)
{
    const struct {
        const char* name;
        std::u16string_view week;
        std::u16string_view seconds;
        std::u16string_view expected;
    } cases[] = {
        {"half goes down to even", u"1620", u"345678.50000", u"2011-01-27 00:01:18 UTC"},
        {"half goes up to even", u"1620", u"345679.50000", u"2011-01-27 00:01:20 UTC"},
        {"epoch", u"0000", u"000000000000", u"1980-01-06 00:00:00 UTC"},
        {"seconds of letters", u"1620", u"ABCDEFGHIJKL", u"2011-01-23 00:00:00 UTC"},
        {"full week carries", u"1620", u"604800", u"2011-01-30 00:00:00 UTC"},
        {"next week start", u"1621", u"0", u"2011-01-30 00:00:00 UTC"},
        {"week before the epoch", u"-001", u"0", u"1979-12-30 00:00:00 UTC"},
        {"negative seconds", u"0000", u"-1", u"1980-01-05 23:59:59 UTC"},
        {"latest result", u"3550", u"443647", u"2048-01-24 03:14:07 UTC"},
        {"earliest result", u"-3550", u"-443648", u"1911-12-18 20:45:52 UTC"},
        {"week with blanks", u" 12 ", u"0", u"1980-03-30 00:00:00 UTC"},
        {"seconds followed by letters", u"0000", u"61.4s", u"1980-01-06 00:01:01 UTC"},
    };
    const IsoFormat iso;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto text = GpsTime(row.week, row.seconds, iso);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(samples::ascii(*text), samples::ascii(row.expected));
    }
}

// The ISO writer against the C library's calendar: one instant on every day from 1911 to
// 2049 (the range GPS time can reach and a little more), at a time of day that moves.
TEST(GpsTime, IsoFormAgreesWithTheCLibrary)
{
    using namespace std::chrono;
    const IsoFormat iso;
    std::u16string text;
    for (sys_days day = sys_days{1911y / January / 1}; day < sys_days{2050y / January / 1}; day += days{1}) {
        const auto n = day.time_since_epoch().count();
        // Days before 1970 have a negative n, and % keeps that sign, so 86400 is added before the
        // second remainder. For n = -1, -7919 becomes 78481, which is 21:48:01.
        const sys_seconds instant = day + seconds{((n * 7919) % 86400 + 86400) % 86400};
        const std::time_t t = instant.time_since_epoch().count();
        std::tm parts{};
        ASSERT_NE(gmtime_r(&t, &parts), nullptr);
        std::array<char, 32> expected{};
        std::strftime(expected.data(), expected.size(), "%Y-%m-%d %H:%M:%S UTC", &parts);
        // GpsInstant counts from 1980-01-06, so that day is subtracted from the Unix-based
        // instant. The same string is passed on every day and must hold just the new text
        // afterwards.
        GpsTime(GpsInstant{instant - sys_days{1980y / January / 6}}, iso, text);
        ASSERT_EQ(samples::ascii(text), expected.data()) << t;
        // Written straight into a slot's room, without its suffix.
        std::array<char16_t, 32> room{};
        const auto size = iso.putDateTime(room.data(), room.size(), instant);
        ASSERT_TRUE(size.has_value());
        ASSERT_EQ(samples::ascii({room.data(), *size}) + " UTC", expected.data()) << t;
    }
    // Too little room: left to appendDateTime.
    std::array<char16_t, 18> small{};
    // The form "2011-01-27 00:00:00" takes 19 characters, so 18 is the largest room that must be
    // refused.
    EXPECT_EQ(iso.putDateTime(small.data(), small.size(), sys_days{2011y / January / 27}), std::nullopt);
}

// Week 3551 fails even with 0 seconds, since 3551 * 604800 = 2147644800 exceeds 2147483647. In
// week 3550 it takes second 443648, one past the latest result. Unlike the seconds, a week must be
// a whole number throughout, with letters, fractions and empty text refused.
TEST(GpsTime, FailsWhereTheArithmeticCannot)
{
    // 1 followed by 400 zeros exceeds the range of a double, about 1.8e308, whereas 999999999999
    // fits a double and fails only at the 32-bit limit.
    const std::u16string huge = std::u16string(u"1") + std::u16string(400, u'0');
    const struct {
        const char* name;
        std::u16string_view week;
        std::u16string_view seconds;
    } cases[] = {
        {"sum overflows", u"3550", u"443648"},
        {"sum underflows", u"-3550", u"-443649"},
        {"week 3551 overflows the product", u"3551", u"0"},
        {"week -3551 overflows the product", u"-3551", u"0"},
        {"week 9999", u"9999", u"0"},
        {"seconds beyond 32 bits", u"0000", u"999999999999"},
        {"seconds too large for a double", u"0000", huge},
        {"week of letters", u"ABCD", u"0"},
        {"week with a fraction", u"12.5", u"0"},
        {"empty week", u"", u"0"},
    };
    const IsoFormat iso;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GpsTime(row.week, row.seconds, iso), std::nullopt);
    }
}

}  // namespace
}  // namespace orvella
