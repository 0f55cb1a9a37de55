#pragma once

#include <vector>

#include <QString>

#include "chart/telemetry_series.h"

namespace orvella::chart {

// A tick of the time axis: a round time and its label.
struct TimeTick {
    double time;  // seconds since 1970, UTC
    QString label;
};

// The ticks of `span` on round times (seconds, minutes, hours, days, months, years), the
// finest step of which at most `most` (2 at least) fit across the span, a month counted as
// 30.44 days, up to steps of 50 years; each label as short as the step allows: "06:30:15",
// "06:30", "28 Jan" at a midnight, "2012" at a new year's, "Mar 2011", "2012". The labels are
// distinct.
[[nodiscard]] std::vector<TimeTick> timeTicks(TimeSpan span, int most);

// What the labels leave out, for the axis title: the date where the ticks give only times of
// one day ("2011-01-27"), the year where they give days or cross a midnight ("2011"), else
// empty.
[[nodiscard]] QString tickContext(TimeSpan span, int most);

}  // namespace orvella::chart
