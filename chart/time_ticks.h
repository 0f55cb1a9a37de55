#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "chart/telemetry_series.h"

namespace orvella::chart {

// A tick of the time axis: a round time and its label, which may have two lines ("03:40<br>27
// Jan": the time, then the date).
struct TimeTick {
    double time;  // seconds since 1970, UTC
    QString label;
};

// The room the labels have: the plot's width in pixels, how far a label may reach beyond its
// left and right edges, the least gap between two labels, and the width a line of text takes.
struct TickRoom {
    double width = 1000;
    double left = 0, right = 0;
    double gap = 12;
    std::function<double(const QString&)> textWidth;
};

// The ticks of a time axis and what their labels leave out, for its title.
struct TimeAxis {
    std::vector<TimeTick> ticks;
    QString context;  // the year of the first tick where the labels give no year, else empty
};

// The ticks of `span` on round times, with the finest step whose labels fit `room` without
// overlap: 1, 2, 5, 10, 15 and 30 seconds, the same in minutes, 1, 2, 3, 6 and 12 hours, 1
// and 2 days, 1 and 2 weeks (from Mondays), 1 and 2 months, a quarter, half a year, a year, then 2, 5, 10,
// 20, 50, 100 and 200 years. Each label is as short as the step and the tick before allow:
// "06:30:15" then ":20" within its minute, "06:30", "28 Jan" then "30" within its month, "Mar
// 2011" then "Apr" within its year, "2012". Below a day, the first label and each midnight's
// give the date ("06:30<br>27 Jan", "28 Jan"); a new year's midnight gives the year ("2012").
// A tick whose label would reach beyond the room is left out. Where no step fits, the
// coarsest with a tick in the span.
[[nodiscard]] TimeAxis timeAxis(TimeSpan span, const TickRoom& room);

}  // namespace orvella::chart
