#pragma once

#include <cstddef>

#include <QAbstractSeries>
#include <QColor>

#include "chart/chart_panel.h"

namespace orvella::chart {

// Each channel's colour, the same in every panel.
[[nodiscard]] QColor channelColour(std::size_t channel);
// The colour of the marks of values out of limits, red or yellow: the windows' red and amber.
[[nodiscard]] QColor limitMarkColour(bool red);

// A ring around the point at `time` and `value` of `panel`, over its lines: the stepped point
// of the readout. Drawing the panel anew takes it away.
QAbstractSeries* markPoint(ChartPanel& panel, double time, double value);

// Draws `panel` anew for the time span `view`, at the width its plot area has now (1000
// columns before it is laid out): the values axis over what lies in view, the bands of the
// satellite's limits behind the lines where one limit holds for every quantity drawn, the
// lines (a marker for a lone sample, a dot for a stretch narrower than a column, the name in
// the legend even where nothing is in view), the values out of limits marked in their
// colour, and round ticks on the time axis. What it drew goes into the panel's drawn lines,
// legend and marks.
void drawPanel(ChartPanel& panel, const ChartData& data, const ChartStyle& style, TimeSpan view);

}  // namespace orvella::chart
