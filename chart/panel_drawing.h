#pragma once

#include <cstddef>

#include <QColor>

#include "chart/chart_panel.h"

namespace orvella::chart {

// Each channel's colour, the same in every panel.
[[nodiscard]] QColor channelColour(std::size_t channel);

// Draws `panel` anew for the time span `view`, at the width its plot area has now (1000
// columns before it is laid out): the values axis over what lies in view, the bands of the
// satellite's limits behind the lines where one limit holds for every quantity drawn, the
// lines (a marker for a lone sample, a dot for a stretch narrower than a column, the name in
// the legend even where nothing is in view), the values out of limits marked in their
// colour, and round ticks on the time axis. What it drew goes into the panel's drawn lines,
// legend and marks.
void drawPanel(ChartPanel& panel, const ChartData& data, const ChartStyle& style, TimeSpan view);

}  // namespace orvella::chart
