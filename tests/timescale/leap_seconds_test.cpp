/*
 * Checks the conversion between GPS time and UTC against leap second tables that come from four
 * sources: the compiled-in table, the system's list, a parsed text and a given file. The helpers
 * gps() and utc() turn calendar dates into counts from their two epochs, and rows of such instants
 * go through offsetAt() and utcOf(). Texts given to parse() use the published list's form, seconds
 * and TAI − UTC, while the expected offsets are GPS − UTC, 19 s smaller. The later tests cover
 * steps down, refused texts and the fallback to the built-in table.
 */
#include "timescale/leap_seconds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace orvella::timescale {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr const char* kSystemFile = "/usr/share/zoneinfo/leap-seconds.list";

// A GPS instant by its calendar form, as the window shows it: counted from 1980-01-06.
GpsInstant gps(sys_days day, seconds time = 0s)
{
    // No leap second is added here, so the date is the GPS clock's own and runs ahead of UTC:
    // 2017-01-01 00:00:00 UTC is gps(2017y / January / 1, 18s). Days before 1980-01-06 give a
    // negative count, and `time` may run past the end of the day.
    return GpsInstant{day - sys_days{1980y / January / 6} + time};
}

// A UTC instant by its calendar form: counted from 1970-01-01.
UtcInstant utc(sys_days day, seconds time = 0s)
{
    return UtcInstant{day.time_since_epoch() + time};
}

// GPS − UTC at instants counted in GPS time, written out from the published leap seconds.
struct OffsetRow {
    const char* name;
    GpsInstant gps;
    seconds offset;
};
// Around a leap second the rows take the last second with the old offset and the first with the
// new one. In 2012, 86399 s + 15 s is 00:00:14 GPS on July 1, still 23:59:59 UTC; 00:00:16 GPS is
// midnight UTC. The inserted second at 00:00:15 is left to the utcOf() test.
const OffsetRow kOffsets[] = {
    {"1970, before GPS time", gps(1970y / January / 1), 0s},
    {"a second before the GPS epoch", gps(1980y / January / 5, 86399s), 0s},
    {"the GPS epoch", gps(1980y / January / 6), 0s},
    {"1981-06-30, the last second before the first leap second", gps(1981y / June / 30, 86399s), 0s},
    {"1981-07-01 00:00:00 UTC", gps(1981y / July / 1, 1s), 1s},
    {"the window's worked instant, 2011-01-27 00:01:18", gps(2011y / January / 27, 78s), 15s},
    {"2012-06-30 23:59:59 UTC", gps(2012y / June / 30, 86399s + 15s), 15s},
    {"2012-07-01 00:00:00 UTC", gps(2012y / July / 1, 16s), 16s},
    {"2016-12-31 23:59:59 UTC", gps(2016y / December / 31, 86399s + 17s), 17s},
    {"2017-01-01 00:00:00 UTC", gps(2017y / January / 1, 18s), 18s},
    {"2026-12-24", gps(2026y / December / 24), 18s},
    {"2100, long after the list's expiry", gps(2100y / January / 1), 18s},
};

TEST(LeapSeconds, OffsetsOfTheBuiltInTableAndTheSystemFile)
{
    const LeapSeconds builtIn = LeapSeconds::builtIn();
    for (const auto& row : kOffsets) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(builtIn.offsetAt(row.gps), row.offset);
        EXPECT_EQ(LeapSeconds::system().offsetAt(row.gps), row.offset);
    }
}

TEST(LeapSeconds, BuiltInTableHasTheSystemFilesEntries)
{
    // GTEST_SKIP returns from the test, so nothing below runs without the file.
    if (!std::filesystem::exists(kSystemFile))
        GTEST_SKIP() << kSystemFile << " is not installed (Debian's tzdata)";
    std::ifstream in(kSystemFile);
    // Stream buffer iterators keep blanks and line breaks, which parse() needs to tell the lines
    // apart; the empty braces are the end-of-stream iterator.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto system = LeapSeconds::parse(text);
    ASSERT_TRUE(system) << kSystemFile << " was not read as a list";
    const auto builtIn = LeapSeconds::builtIn();
    // The system's list may know of a leap second after this program was written; the
    // built-in table must agree with it up to there.
    ASSERT_GE(system->entries().size(), builtIn.entries().size());
    // The ASSERT_GE above ends the test if the system's list is the shorter one, which keeps the
    // index i valid in both lists.
    for (std::size_t i = 0; i < builtIn.entries().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(system->entries()[i].utc, builtIn.entries()[i].utc);
        EXPECT_EQ(system->entries()[i].offset, builtIn.entries()[i].offset);
    }
    // Debian 12's list ends with 2017-01-01, TAI − UTC 37 s.
    EXPECT_EQ(system->entries().back().utc, utc(2017y / January / 1));
    // Entries hold GPS − UTC: 37 − 19 = 18.
    EXPECT_EQ(system->entries().back().offset, 18s);
}

TEST(LeapSeconds, TrueUtcAroundAnInsertedSecond)
{
    // UTC as counted here has no 23:59:60, so utcOf() holds the whole inserted second at the last
    // tick before midnight. For 2017-01-01, GPS 16.5 s less 17 s is 23:59:59.5, GPS 17 s and 17.5
    // s both give 23:59:59.999, and GPS 18 s gives 00:00:00. The result thus never steps back.
    const LeapSeconds table = LeapSeconds::builtIn();
    const struct {
        const char* name;
        GpsTimePoint<milliseconds> gps;
        UtcTimePoint<milliseconds> utc;
    } rows[] = {
        {"the window's worked instant", gps(2011y / January / 27, 78s) + 500ms,
         utc(2011y / January / 27, 63s) + 500ms},
        {"23:59:59.5 before the leap second", gps(2017y / January / 1, 16s) + 500ms,
         utc(2016y / December / 31, 86399s) + 500ms},
        {"23:59:60, the inserted second", gps(2017y / January / 1, 17s),
         utc(2016y / December / 31, 86399s) + 999ms},
        {"23:59:60.5", gps(2017y / January / 1, 17s) + 500ms, utc(2016y / December / 31, 86399s) + 999ms},
        {"00:00:00 after it", gps(2017y / January / 1, 18s), utc(2017y / January / 1)},
        {"before 1980-01-06, unchanged", gps(1975y / May / 5, 3s) + 250ms, utc(1975y / May / 5, 3s) + 250ms},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(table.utcOf(row.gps), row.utc);
        EXPECT_EQ(LeapSeconds::system().utcOf(row.gps), row.utc);
    }
    // The last tick depends on the argument's resolution: 23:59:59 in whole seconds, and one
    // nanosecond before midnight in nanoseconds.
    EXPECT_EQ(table.utcOf(gps(2017y / January / 1, 17s)), utc(2016y / December / 31, 86399s));
    EXPECT_EQ(table.utcOf(GpsTimePoint<nanoseconds>{gps(2017y / January / 1, 17s)}),
              UtcTimePoint<nanoseconds>{utc(2017y / January / 1)} - 1ns);
}

TEST(LeapSeconds, AnExpiredListStillGivesItsEntries)
{
    // Expired on 2000-01-01 (#@), and a leap second past its expiry date nobody announced:
    // the entries hold and the last offset goes on.
    const auto list = LeapSeconds::parse("#\tleap-seconds.list, a short one\n"
                                         "#@\t3155673600\n"
                                         "2524521600\t19\t# 1 Jan 1980\n"
                                         "2571782400\t20\t# 1 Jul 1981\n"
                                         "2603318400\t21\t# 1 Jul 1982\r\n"
                                         "\n"
                                         "2634854400 22\n");
    // The text mixes the line forms that must be accepted: tabs or a blank between the numbers, a
    // comment after them, a CRLF ending and an empty line.
    ASSERT_TRUE(list);
    EXPECT_EQ(list->offsetAt(gps(1981y / June / 30, 86399s)), 0s);
    EXPECT_EQ(list->offsetAt(gps(1982y / July / 1, 2s)), 2s);
    // The last entry, 22, gives 22 − 19 = 3 s for any later instant.
    EXPECT_EQ(list->offsetAt(gps(2030y / January / 1)), 3s);
}

TEST(LeapSeconds, ANegativeLeapSecondSkipsTheLastSecondOfItsDay)
{
    // A step down skips 23:59:59 UTC: the GPS second that the old offset would call 23:59:59 is
    // already midnight. Either list is one second a step, as the rule asks of a step up.
    constexpr const char* kUpThenDown = "2524521600 19\n"   // 1980-01-01, before the GPS epoch
                                        "2571782400 20\n"   // 1981-07-01, up
                                        "2603318400 19\n";  // 1982-07-01, down
    // With no earlier entry the step is measured from 0 at the GPS epoch, so 18 means 18 − 19 = −1
    // s, a single step down.
    constexpr const char* kDownFirst = "2571782400 18\n";   // 1981-07-01, down from the epoch's 0
    // In these rows a new offset starts at its UTC midnight plus that offset, in GPS time. For
    // kUpThenDown, 1982-07-01 00:00:00 GPS less the old 1 s would be 23:59:59, but the new 0 s
    // already applies and gives midnight. For kDownFirst, −1 s moves the change to 23:59:59 GPS on
    // June 30.
    const struct {
        const char* name;
        const char* list;
        GpsTimePoint<milliseconds> gps;
        seconds offset;
        UtcTimePoint<milliseconds> utc;
    } rows[] = {
        {"up, then down: the step up holds", kUpThenDown, gps(1981y / July / 1, 1s), 1s,
         utc(1981y / July / 1)},
        {"up, then down: 23:59:58.5", kUpThenDown, gps(1982y / June / 30, 86399s) + 500ms, 1s,
         utc(1982y / June / 30, 86398s) + 500ms},
        {"up, then down: midnight a second early", kUpThenDown, gps(1982y / July / 1), 0s,
         utc(1982y / July / 1)},
        {"up, then down: a day later", kUpThenDown, gps(1982y / July / 2), 0s, utc(1982y / July / 2)},
        {"down first: 23:59:58", kDownFirst, gps(1981y / June / 30, 86398s), 0s,
         utc(1981y / June / 30, 86398s)},
        {"down first: midnight a second early", kDownFirst, gps(1981y / June / 30, 86399s), -1s,
         utc(1981y / July / 1)},
        {"down first: GPS behind UTC from then on", kDownFirst, gps(2026y / January / 1), -1s,
         utc(2026y / January / 1, 1s)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto list = LeapSeconds::parse(row.list);
        ASSERT_TRUE(list);
        // The rows count milliseconds while offsetAt() is asked in whole seconds, so 86399.5 s is
        // looked up as 86399 s.
        EXPECT_EQ(list->offsetAt(floor<seconds>(row.gps)), row.offset);
        EXPECT_EQ(list->utcOf(row.gps), row.utc);
    }
}

TEST(LeapSeconds, TextsThatAreNotAListAreRefused)
{
    // One bad line refuses the whole text, even after a good one. Times must strictly increase and
    // each offset may differ by one second at most from the one before, or from 0 for the first
    // entry: 21 − 19 = 2 is too much. The last row is dated 1979-01-01, when the offset has to be
    // 0, but 20 makes it 1 s.
    const struct {
        const char* name;
        const char* text;
    } rows[] = {
        {"empty", ""},
        {"only comments", "# nothing\n#@ 3991593600\n"},
        {"a time that goes back", "2571782400 20\n2524521600 21\n"},
        {"the same time twice", "2571782400 20\n2571782400 21\n"},
        {"a step of two seconds", "2571782400 20\n2603318400 22\n"},
        {"a step of two seconds down", "2571782400 20\n2603318400 18\n"},
        {"a first step of two seconds from the GPS epoch", "2571782400 21\n"},
        {"no offset", "2571782400\n"},
        {"a word for a number", "2571782400 twenty\n"},
        {"a number with a tail", "2571782400 20x\n"},
        {"a negative time", "-2571782400 20\n"},
        {"a time past year 9999", "999999999999999 20\n"},
        {"GPS ahead of UTC before its epoch", "2492985600 20\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(LeapSeconds::parse(row.text));
    }
}

// A list of one leap second, GPS 1 s ahead from 1981-07-01 on, made `size` bytes long by a
// comment at its end.
std::string paddedList(std::size_t size)
{
    // The two entries and the # take 29 characters, and the closing line break one more, so `size`
    // must be at least 30; below that the unsigned subtraction wraps round. For 100, 70 x's are
    // appended.
    std::string text = "2524521600 19\n2571782400 20\n#";
    text.append(size - text.size() - 1, 'x');
    return text + '\n';
}

TEST(LeapSeconds, AFileGivesItsListOrTheBuiltInTable)
{
    constexpr std::size_t kMiB = 1 << 20;
    const struct {
        const char* name;
        std::optional<std::string> contents;  // nullopt: no such file
        // Shows which table answered: the padded list ends at 20 − 19 = 1 s, the built-in one at
        // 18 s.
        seconds offset;                       // on 2026-01-01
    } rows[] = {
        {"a list", paddedList(100), 1s},
        {"not a list", "<html>not found</html>\n", 18s},
        {"missing", std::nullopt, 18s},
        {"a list of 1 MiB, the largest read", paddedList(kMiB), 1s},
        {"a list a byte over 1 MiB", paddedList(kMiB + 1), 18s},
    };
    // The process id keeps test runs at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("leap-seconds-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "leap-seconds.list";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, the "missing" row would find the file that the row before it wrote.
        std::filesystem::remove(file);
        // The stream is a temporary, closed at the end of its statement, so the contents are on
        // file before fromFile() reads them. Binary mode keeps the size exact, which the two rows
        // around 1 MiB depend on.
        if (row.contents)
            std::ofstream(file, std::ios::binary) << *row.contents;
        // An EXPECT rather than an ASSERT lets the loop go on after a failure and reach the
        // removal of the folder.
        EXPECT_EQ(LeapSeconds::fromFile(file).offsetAt(gps(2026y / January / 1)), row.offset);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orvella::timescale
