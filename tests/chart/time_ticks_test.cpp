/*
 * Checks where the ticks of a time axis fall and how they are labelled, for spans from half a
 * minute to nine years. Each row gives a span and a number of steps to timeTicks and compares the
 * whole list of times and labels. The same two arguments then go to tickContext, which supplies
 * the part of the date that the labels leave out.
 */
#include "chart/time_ticks.h"

#include <gtest/gtest.h>

namespace orvella::chart {
namespace {

// 2011-01-27 00:00:00 UTC.
constexpr double kDay = 1296086400;

// Ticks fall on round times of the calendar, not at equal parts of the span. The span from
// 03:46:18 has its first half-hour tick at 04:00, and the monthly ticks are 28 to 31 days apart.
TEST(TimeTicks, RoundTimesWithLabelsThatFitTheSpan)
{
    const struct {
        const char* name;
        TimeSpan span;
        // Counts steps across the span, not ticks, so a span that starts and ends on a tick has
        // one tick more: six hours at six steps give seven. One second more no longer fits six
        // hourly steps, and the step grows to two hours. Anything below two is taken as two.
        int most;
        std::vector<std::pair<double, const char*>> ticks;
        // The full date where the span stays within a day, the year where it runs over several,
        // and nothing where the labels carry the year themselves. Across a new year it is the year
        // the span starts in, and the label at midnight on 1 January shows the new one.
        const char* context;
    } rows[] = {
        {"seconds",
         {kDay + 3 * 3600 + 46 * 60 + 18.5, kDay + 3 * 3600 + 46 * 60 + 48},
         7,
         {{kDay + 13578 + 2, "03:46:20"},
          {kDay + 13578 + 7, "03:46:25"},
          {kDay + 13578 + 12, "03:46:30"},
          {kDay + 13578 + 17, "03:46:35"},
          {kDay + 13578 + 22, "03:46:40"},
          {kDay + 13578 + 27, "03:46:45"}},
         "2011-01-27"},
        {"an odd span of hours falls on half hours, not on 03:46:18",
         {kDay + 13578, kDay + 13578 + 3 * 3600},
         7,
         {{kDay + 4 * 3600, "04:00"},
          {kDay + 4.5 * 3600, "04:30"},
          {kDay + 5 * 3600, "05:00"},
          {kDay + 5.5 * 3600, "05:30"},
          {kDay + 6 * 3600, "06:00"},
          {kDay + 6.5 * 3600, "06:30"}},
         "2011-01-27"},
        {"a midnight shows its date",
         {kDay - 2 * 3600, kDay + 2 * 3600},
         5,
         {{kDay - 2 * 3600, "22:00"},
          {kDay - 3600, "23:00"},
          {kDay, "27 Jan"},
          {kDay + 3600, "01:00"},
          {kDay + 2 * 3600, "02:00"}},
         "2011"},
        {"days",
         {kDay, kDay + 6 * 86400},
         7,
         {{kDay, "27 Jan"},
          {kDay + 86400, "28 Jan"},
          {kDay + 2 * 86400, "29 Jan"},
          {kDay + 3 * 86400, "30 Jan"},
          {kDay + 4 * 86400, "31 Jan"},
          {kDay + 5 * 86400, "1 Feb"},
          {kDay + 6 * 86400, "2 Feb"}},
         "2011"},
        {"months",
         {kDay, kDay + 200 * 86400},
         7,
         {{1296518400, "Feb 2011"},
          {1298937600, "Mar 2011"},
          {1301616000, "Apr 2011"},
          {1304208000, "May 2011"},
          {1306886400, "Jun 2011"},
          {1309478400, "Jul 2011"},
          {1312156800, "Aug 2011"}},
         ""},
        {"minutes, without their seconds",
         {kDay + 13578, kDay + 13578 + 5 * 60},
         5,
         {{kDay + 13620, "03:47"},
          {kDay + 13680, "03:48"},
          {kDay + 13740, "03:49"},
          {kDay + 13800, "03:50"},
          {kDay + 13860, "03:51"}},
         "2011-01-27"},
        {"six hours across, at most six steps: hours",
         {kDay, kDay + 6 * 3600},
         6,
         {{kDay, "27 Jan"},
          {kDay + 3600, "01:00"},
          {kDay + 2 * 3600, "02:00"},
          {kDay + 3 * 3600, "03:00"},
          {kDay + 4 * 3600, "04:00"},
          {kDay + 5 * 3600, "05:00"},
          {kDay + 6 * 3600, "06:00"}},
         "2011-01-27"},
        {"a second more: two hours",
         {kDay, kDay + 6 * 3600 + 1},
         6,
         {{kDay, "27 Jan"},
          {kDay + 2 * 3600, "02:00"},
          {kDay + 4 * 3600, "04:00"},
          {kDay + 6 * 3600, "06:00"}},
         "2011-01-27"},
        {"fewer than two asked: two steps across",
         {kDay, kDay + 4 * 3600},
         0,
         {{kDay, "27 Jan"}, {kDay + 2 * 3600, "02:00"}, {kDay + 4 * 3600, "04:00"}},
         "2011-01-27"},
        {"a new year's midnight shows the year",
         {1325116800, 1325548800},
         7,
         {{1325116800, "29 Dec"},
          {1325203200, "30 Dec"},
          {1325289600, "31 Dec"},
          {1325376000, "2012"},
          {1325462400, "2 Jan"},
          {1325548800, "3 Jan"}},
         "2011"},
        {"seven months of 30.44 days across, ending on the first of August: months, August too",
         {1312156800 - 7 * 30.44 * 86400, 1312156800},
         7,
         {{1293840000, "Jan 2011"},
          {1296518400, "Feb 2011"},
          {1298937600, "Mar 2011"},
          {1301616000, "Apr 2011"},
          {1304208000, "May 2011"},
          {1306886400, "Jun 2011"},
          {1309478400, "Jul 2011"},
          {1312156800, "Aug 2011"}},
         ""},
        {"a yearly step: the year alone",
         {kDay, kDay + 4 * 365 * 86400.0},
         5,
         {{1325376000, "2012"}, {1356998400, "2013"}, {1388534400, "2014"}, {1420070400, "2015"}},
         ""},
        {"years",
         {kDay, kDay + 9 * 365 * 86400.0},
         5,
         {{1325376000, "2012"},
          {1388534400, "2014"},
          {1451606400, "2016"},
          {1514764800, "2018"},
          {1577836800, "2020"}},
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<double, std::string>> ticks;
        // The labels are turned into std::string so that they compare with the table's and print
        // readably on a failure.
        for (const TimeTick& tick : timeTicks(row.span, row.most))
            ticks.emplace_back(tick.time, tick.label.toStdString());
        // The table holds const char pointers, and comparing pairs of those would compare
        // addresses. Copying into strings makes it compare the text.
        std::vector<std::pair<double, std::string>> expected;
        for (const auto& [time, label] : row.ticks)
            expected.emplace_back(time, label);
        // Exact equality is right for the times: they are whole seconds, which a double holds
        // without rounding.
        EXPECT_EQ(ticks, expected);
        // Needs the same span and number of steps as the ticks, since the step decides what the
        // labels already say: with monthly ticks the context must be empty.
        EXPECT_EQ(tickContext(row.span, row.most).toStdString(), row.context);
    }
}

}  // namespace
}  // namespace orvella::chart
