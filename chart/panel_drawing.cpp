#include "chart/panel_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include "chart/time_ticks.h"
#include "limits/limits.h"

namespace orvella::chart {
namespace {

constexpr double kTickSpacing = 110;  // pixels between time labels, at least
constexpr qreal kLoneMarker = 7;      // pixels across a lone sample's marker
constexpr qreal kDot = 3.5;           // and a short stretch's dot

const QColor kYellowBand(255, 236, 140, 110);
const QColor kRedBand(240, 120, 120, 90);
const QColor kYellowMark(230, 160, 0);
const QColor kRedMark(200, 0, 0);

using Pieces = std::vector<TelemetrySeries::Piece>;

// Two limits equal, or both absent.
bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
bool same(const limits::Limit& a, const limits::Limit& b)
{
    return same(a.redLow, b.redLow) && same(a.yellowLow, b.yellowLow) && same(a.yellowHigh, b.yellowHigh) &&
           same(a.redHigh, b.redHigh);
}

// Adds a series on the panel's axes, named in its legend or not.
void attach(ChartPanel& panel, QAbstractSeries* item, bool inLegend)
{
    panel.chart->addSeries(item);
    item->attachAxis(panel.time);
    item->attachAxis(panel.values);
    if (inLegend)
        panel.legend.append(item->name());
    else
        for (QLegendMarker* marker : panel.chart->legend()->markers(item))
            marker->setVisible(false);
}

// The limit that holds for every channel `plotted` (one at least), or null where they differ
// or one has no key.
const limits::Limit* oneLimit(const limits::Table& table, const std::vector<std::size_t>& plotted)
{
    const auto key = limits::valueKey(*kChannels[plotted[0]].field);
    bool one = key.has_value();
    for (const std::size_t c : plotted) {
        const auto other = limits::valueKey(*kChannels[c].field);
        one = one && other && same(table[*key], table[*other]);
    }
    return one ? &table[*key] : nullptr;
}

// A band of `colour` from the value `from` to `to`, across the view and beyond it on both
// sides; none where it is empty or a side is missing.
void drawBand(ChartPanel& panel, TimeSpan view, double from, double to, const QColor& colour, int& count)
{
    if (std::isnan(from) || std::isnan(to) || !(from < to))
        return;
    const double left = view.from - (view.to - view.from);
    const double right = view.to + (view.to - view.from);
    auto* lower = new QLineSeries;
    auto* upper = new QLineSeries;
    lower->append({{left, from}, {right, from}});
    upper->append({{left, to}, {right, to}});
    auto* area = new QAreaSeries(upper, lower);
    upper->setParent(area);
    lower->setParent(area);
    area->setColor(colour);
    area->setPen(Qt::NoPen);
    attach(panel, area, false);
    ++count;
}

// The bands of `limit`, the values drawn being from `low` to `high`: yellow from a yellow
// limit to the red one beyond it, or to the edge; red beyond that.
void drawBands(ChartPanel& panel, const limits::Limit& limit, double low, double high, TimeSpan view)
{
    // Beyond the axis, whatever the zoom: the plot area cuts them.
    const double bottom = std::min({panel.values->min(), low, limit.redLow, limit.yellowLow}) - 1e6;
    const double top = std::max({panel.values->max(), high, limit.redHigh, limit.yellowHigh}) + 1e6;
    const double redLow = std::isnan(limit.redLow) ? bottom : limit.redLow;
    const double redHigh = std::isnan(limit.redHigh) ? top : limit.redHigh;
    drawBand(panel, view, redLow, limit.yellowLow, kYellowBand, panel.marks.yellowBands);
    drawBand(panel, view, limit.yellowHigh, redHigh, kYellowBand, panel.marks.yellowBands);
    drawBand(panel, view, bottom, limit.redLow, kRedBand, panel.marks.redBands);
    drawBand(panel, view, limit.redHigh, top, kRedBand, panel.marks.redBands);
}

// The line of one channel from its pieces: a line series a piece; a lone sample a marker, as a
// line of one point draws nothing; a stretch of frames narrower than a column at this zoom a
// dot. The first series drawn names the channel in the legend, and where none is (nothing in
// view) an empty line does.
DrawnLine drawLine(ChartPanel& panel, std::size_t channel, const Pieces& pieces)
{
    const QString name = satelliteName(panel.satellite) + QLatin1Char(' ') + channelName(channel);
    const QColor colour = channelColour(channel);
    DrawnLine drawn{channel, {}};
    bool named = false;
    std::array<QScatterSeries*, 2> lone{};
    for (const auto& piece : pieces) {
        drawn.points.insert(drawn.points.end(), piece.points.begin(), piece.points.end());
        if (piece.points.size() == 1) {
            QScatterSeries*& marker = lone[piece.frames == 1 ? 0 : 1];
            if (!marker) {
                marker = new QScatterSeries;
                marker->setName(name);
                marker->setColor(colour);
                marker->setBorderColor(colour);
                marker->setMarkerSize(piece.frames == 1 ? kLoneMarker : kDot);
            }
            marker->append(piece.points[0].time, piece.points[0].value);
            continue;
        }
        auto* line = new QLineSeries;
        line->setName(name);
        QPen pen(colour);
        pen.setWidthF(1.5);
        line->setPen(pen);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(piece.points.size()));
        for (const TelemetrySeries::Point& point : piece.points)
            points.append({point.time, point.value});
        line->replace(points);
        attach(panel, line, !named);
        named = true;
    }
    for (QScatterSeries* marker : lone)
        if (marker) {
            attach(panel, marker, !named);
            named = true;
        }
    if (!named) {
        auto* line = new QLineSeries;
        line->setName(name);
        line->setPen(QPen(colour, 1.5));
        attach(panel, line, true);
    }
    return drawn;
}

// The marks of the values out of limits, one series of each colour over all the panel's lines,
// made as the first such value comes; added last, over the lines.
struct LimitMarks {
    QScatterSeries* yellow = nullptr;
    QScatterSeries* red = nullptr;
};

void markOutOfLimits(ChartPanel& panel, const limits::Table& table, const DrawnLine& line, LimitMarks& marks)
{
    const auto key = limits::valueKey(*kChannels[line.channel].field);
    if (!key)
        return;
    for (const auto& point : line.points) {
        const limits::State state = limits::check(table[*key], point.value).state;
        if (state == limits::State::InLimits)
            continue;
        const bool red = limits::isRed(state);
        QScatterSeries*& series = red ? marks.red : marks.yellow;
        if (!series) {
            series = new QScatterSeries;
            series->setColor(red ? kRedMark : kYellowMark);
            series->setBorderColor(Qt::black);
            series->setMarkerSize(8);
        }
        series->append(point.time, point.value);
        ++(red ? panel.marks.redMarks : panel.marks.yellowMarks);
    }
}

// The time axis over the view: round ticks, at most one a kTickSpacing of `plotWidth`, and
// what their labels leave out in its title.
void drawTimeAxis(ChartPanel& panel, TimeSpan view, double plotWidth, const QString& timeTitle)
{
    for (const QString& label : panel.time->categoriesLabels())
        panel.time->remove(label);
    panel.time->setRange(view.from, view.to);
    panel.time->setStartValue(view.from);
    const int most = static_cast<int>(plotWidth / kTickSpacing);
    for (const TimeTick& tick : timeTicks(view, most))
        panel.time->append(tick.label, tick.time);
    const QString context = tickContext(view, most);
    panel.time->setTitleText(context.isEmpty() ? timeTitle : timeTitle + QStringLiteral(", ") + context);
}

}  // namespace

QColor channelColour(std::size_t channel)
{
    // Far apart in hue and lightness, so that each line is told from the others.
    static const std::array<QColor, kChannelCount> colours{{
        {0, 114, 178},    // battery
        {213, 94, 0},     // 5 V bus
        {0, 158, 115},    // 12 V bus
        {204, 121, 167},  // battery temperature
        {86, 180, 233},   // AVR1
        {230, 159, 0},    // AVR2
        {0, 0, 0},        // COMM box
        {160, 40, 40},    // VREG box
    }};
    return colours.at(channel);
}

void drawPanel(ChartPanel& panel, const ChartData& data, const ChartStyle& style, TimeSpan view)
{
    panel.chart->removeAllSeries();
    panel.drawn.clear();
    panel.legend.clear();
    panel.marks = {};
    const auto found = data.satellites().find(panel.satellite);
    const TelemetrySeries* series = found == data.satellites().end() ? nullptr : &found->second;
    const double laidOut = panel.chart->plotArea().width();
    const double plotWidth = laidOut > 50 ? laidOut : 1000;  // before the panel is laid out
    const double gap = series ? ChartData::gapOf(*series, style.gap) : 0;
    const limits::Table* table =
        style.limits && !style.limits->empty() ? &style.limits->forSatellite(panel.satellite) : nullptr;

    std::array<bool, kChannelCount> shown{};
    for (std::size_t c = 0; c < kChannelCount; ++c)
        shown[c] = series && kChannels[c].volts == panel.volts && data.selection().channels[c];
    auto [low, high] = series ? series->range(shown, view) : std::pair{0.0, 0.0};
    if (!(low <= high))
        low = high = 0;
    std::array<Pieces, kChannelCount> pieces;
    std::vector<std::size_t> plotted;
    for (std::size_t c = 0; c < kChannelCount; ++c)
        if (shown[c]) {
            pieces[c] = series->lines(c, view, static_cast<std::size_t>(plotWidth), gap);
            if (!pieces[c].empty())
                plotted.push_back(c);
        }

    const double margin = std::max((high - low) * 0.05, panel.volts ? 0.05 : 1.0);
    panel.values->setRange(low - margin, high + margin);
    panel.values->applyNiceNumbers();
    // The bands first, behind the lines.
    if (table && !plotted.empty())
        if (const limits::Limit* limit = oneLimit(*table, plotted); limit && limit->any())
            drawBands(panel, *limit, low, high, view);
    LimitMarks marks;
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        if (!shown[c])
            continue;
        DrawnLine drawn = drawLine(panel, c, pieces[c]);
        if (table)
            markOutOfLimits(panel, *table, drawn, marks);
        panel.drawn.push_back(std::move(drawn));
    }
    for (QScatterSeries* mark : {marks.yellow, marks.red})
        if (mark)
            attach(panel, mark, false);
    drawTimeAxis(panel, view, plotWidth, style.timeTitle);
}

}  // namespace orvella::chart
