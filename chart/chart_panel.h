#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QFont>
#include <QMargins>
#include <QString>
#include <QStringList>

#include "chart/chart_data.h"

class QCategoryAxis;
class QChart;
class QChartView;
class QValueAxis;
class QWidget;

namespace orvella::limits {
class LimitSet;
}

namespace orvella::chart {

// What a chart draws beyond its samples.
struct ChartStyle {
    std::optional<double> gap;                  // seconds; else from each satellite's spacing
    const limits::LimitSet* limits = nullptr;   // bands and marks; none without
    QString timeTitle = QStringLiteral("UTC");  // what the time axis counts
};

// How many bands and marks of each colour a panel draws.
struct PanelMarks {
    int yellowBands = 0, redBands = 0;
    int yellowMarks = 0, redMarks = 0;
};

// A line as drawn: its channel and its points, in time order.
struct DrawnLine {
    std::size_t channel;
    std::vector<TelemetrySeries::Point> points;
};

// One panel of a chart: a satellite's volts or its temperatures, a QChart in its own view
// with a time axis and a values axis. The view owns the chart, and the chart its axes and
// series; what was drawn is kept for the readout and for checks.
struct ChartPanel {
    std::string satellite;
    bool volts = true;
    QChart* chart = nullptr;
    QChartView* view = nullptr;
    QWidget* viewport = nullptr;  // the view's, which takes the mouse
    QCategoryAxis* time = nullptr;
    QValueAxis* values = nullptr;
    std::vector<DrawnLine> drawn;
    QStringList legend;  // the names it shows
    PanelMarks marks;
};

// The panels' margins, before they are widened to line the plot areas up.
inline constexpr QMargins kPanelMargins(8, 4, 8, 4);

// The panels a chart of `data` has, in order: a row per satellite with samples, by name, its
// volts panel (left) and its temperatures panel (right), each where a quantity of it is
// chosen. One volts panel without a satellite, with empty axes, where no satellite has samples.
[[nodiscard]] std::vector<std::pair<std::string, bool>> panelsOf(const ChartData& data);

// A new panel in `parent`, with its axes and titles and nothing drawn; its viewport tracks the
// mouse.
[[nodiscard]] ChartPanel buildPanel(const std::string& satellite, bool volts, QWidget* parent);

// Lines up the time axes of each column of panels: each panel lays out its plot area for its
// own labels, so all take the narrowest span, by wider margins.
void alignPlotAreas(std::vector<ChartPanel>& panels);

// The texts of the panels: a satellite's name ("(no satellite)" for none), a channel's label
// without the field name's double blank ("Battery Temp").
[[nodiscard]] QString satelliteName(const std::string& satellite);
[[nodiscard]] QString channelName(std::size_t channel);

// Every text in the faces that the package installs, asked for by name: the platform's
// "sans-serif" may be a monospace (Liberation Mono, where fonts-liberation is the only font).
[[nodiscard]] QFont inChartFaces(QFont font);

}  // namespace orvella::chart
