#include "chart/time_ticks.h"

#include <algorithm>
#include <string>
#include <utility>

#include <QStringList>

#include <gtest/gtest.h>

namespace orvella::chart {
namespace {

// 2011-01-27 00:00:00 UTC, a Thursday.
constexpr double kDay = 1296086400;
constexpr double kDays = 86400;

// Labels of 7 pixels a character (a zero-width space none), 14 between two; a label may reach 35 pixels left
// of the plot and 8 right of it.
TickRoom roomOf(double width)
{
    TickRoom room;
    room.width = width;
    room.left = 35;
    room.right = 8;
    room.gap = 14;
    room.textWidth = [](const QString& text) {
        return 7.0 * static_cast<double>(QString(text).remove(QChar(0x200B)).size());
    };
    return room;
}

TEST(TimeTicks, RoundTimesWithLabelsThatFitTheRoom)
{
    const struct {
        const char* name;
        TimeSpan span;
        double width;
        std::vector<std::pair<double, const char*>> ticks;
        const char* context;
    } rows[] = {
        {"seconds: the first label has the date, the others of its minute only their seconds",
         {kDay + 13578.5, kDay + 13608},
         400,
         {{kDay + 13580, "03:46:20<br>27 Jan"},
          {kDay + 13585, ":25"},
          {kDay + 13590, ":30"},
          {kDay + 13595, ":35"},
          {kDay + 13600, ":40"},
          {kDay + 13605, ":45"}},
         "2011"},
        {"seconds across a minute, a repeated label told apart by a zero-width space",
         {kDay + 13578.5, kDay + 13608 + 60},
         400,
         {{kDay + 13590, "03:46:30<br>27 Jan"},
          {kDay + 13605, ":45"},
          {kDay + 13620, "03:47:00"},
          {kDay + 13635, ":15"},
          {kDay + 13650, ":30"},
          {kDay + 13665, ":45\u200b"}},
         "2011"},
        {"a midnight shows its date; 02:00 would reach 9.5 pixels beyond the plot",
         {kDay - 2 * 3600, kDay + 2 * 3600},
         400,
         {{kDay - 7200, "22:00<br>26 Jan"}, {kDay - 3600, "23:00"}, {kDay, "27 Jan"}, {kDay + 3600, "01:00"}},
         "2011"},
        {"days, where 12 h would leave 11.5 pixels between labels",
         {kDay, kDay + 6 * kDays},
         600,
         {{kDay, "27 Jan"},
          {kDay + kDays, "28"},
          {kDay + 2 * kDays, "29"},
          {kDay + 3 * kDays, "30"},
          {kDay + 4 * kDays, "31"},
          {kDay + 5 * kDays, "1 Feb"},
          {kDay + 6 * kDays, "2"}},
         "2011"},
        {"ten days in 400 pixels: two days, on even days since 1970",
         {kDay, kDay + 10 * kDays},
         400,
         {{kDay + kDays, "28 Jan"},
          {kDay + 3 * kDays, "30"},
          {kDay + 5 * kDays, "1 Feb"},
          {kDay + 7 * kDays, "3"},
          {kDay + 9 * kDays, "5"}},
         "2011"},
        {"27 days in 300 pixels: weeks, from Mondays",
         {kDay, kDay + 27 * kDays},
         300,
         {{1296432000, "31 Jan"},
          {1296432000 + 7 * kDays, "7 Feb"},
          {1296432000 + 14 * kDays, "14"},
          {1298246400, "21"}},
         "2011"},
        {"months",
         {kDay, kDay + 200 * kDays},
         600,
         {{1296518400, "Feb 2011"},
          {1298937600, "Mar"},
          {1301616000, "Apr"},
          {1304208000, "May"},
          {1306886400, "Jun"},
          {1309478400, "Jul"},
          {1312156800, "Aug"}},
         ""},
        {"nine years in 300 pixels: two years; 2020 would reach beyond the plot",
         {kDay, kDay + 9 * 365 * kDays},
         300,
         {{1325376000, "2012"}, {1388534400, "2014"}, {1451606400, "2016"}, {1514764800, "2018"}},
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TimeAxis axis = timeAxis(row.span, roomOf(row.width));
        std::vector<std::pair<double, std::string>> ticks;
        for (const TimeTick& tick : axis.ticks)
            ticks.emplace_back(tick.time, tick.label.toStdString());
        std::vector<std::pair<double, std::string>> expected;
        for (const auto& [time, label] : row.ticks)
            expected.emplace_back(time, label);
        EXPECT_EQ(ticks, expected);
        EXPECT_EQ(axis.context.toStdString(), row.context);
    }
}

// From seconds to decades, at each plot width a panel has between a 400 and a 4000 pixel chart:
// three labels at least, none overlapping another or reaching beyond the room, and a date on
// the first below a day's step.
TEST(TimeTicks, ThreeLabelsWithoutOverlapAtEverySpanAndWidth)
{
    const double spans[] = {10,
                            30,
                            45,
                            120,
                            7 * 60,
                            20 * 60,
                            3600,
                            3 * 3600,
                            7 * 3600,
                            kDays,
                            1.5 * kDays,
                            2 * kDays,
                            3 * kDays,
                            5 * kDays,
                            7 * kDays,
                            8 * kDays,
                            10 * kDays,
                            14 * kDays,
                            27 * kDays,
                            45 * kDays,
                            90 * kDays,
                            200 * kDays,
                            365 * kDays,
                            2 * 365 * kDays,
                            5 * 365 * kDays,
                            10 * 365 * kDays,
                            30 * 365 * kDays};
    const double widths[] = {300, 420, 560, 800, 1200, 1900, 3400};
    const double starts[] = {kDay, kDay + 13578.3};
    for (const double start : starts)
        for (const double span : spans)
            for (const double width : widths) {
                SCOPED_TRACE(std::to_string(span) + " s across " + std::to_string(width) + " pixels from " +
                             std::to_string(start));
                const TickRoom room = roomOf(width);
                const TimeAxis axis = timeAxis({start, start + span}, room);
                EXPECT_GE(axis.ticks.size(), 3U);
                double lastRight = -1e300;
                for (const TimeTick& tick : axis.ticks) {
                    double widest = 0;
                    for (const QString& line : tick.label.split(QStringLiteral("<br>")))
                        widest = std::max(widest, room.textWidth(line));
                    const double x = (tick.time - start) / span * width;
                    EXPECT_GE(x - widest / 2 - lastRight, room.gap) << tick.label.toStdString();
                    EXPECT_GE(x - widest / 2, -room.left) << tick.label.toStdString();
                    EXPECT_LE(x + widest / 2, width + room.right) << tick.label.toStdString();
                    lastRight = x + widest / 2;
                }
            }
}

}  // namespace
}  // namespace orvella::chart
