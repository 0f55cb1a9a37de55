#include "chart/panel_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QFontMetricsF>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include "chart/time_ticks.h"
#include "form/limit_colours.h"
#include "limits/limits.h"

namespace orvella::chart {
namespace {

constexpr qreal kLoneMarker = 7;  // pixels across a lone sample's marker
constexpr qreal kDot = 3.5;       // and a short stretch's dot

const QColor kYellowBand(255, 236, 140, 110);
const QColor kRedBand(240, 120, 120, 90);
// The windows' limit colours, amber and red, each mark with a black border as their boxes have.
QColor fromRgb(form::Rgb rgb)
{
    return {rgb.red, rgb.green, rgb.blue};
}
const QColor kYellowMark = fromRgb(form::kYellowLimit.background);
const QColor kRedMark = fromRgb(form::kRedLimit.background);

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

// A band of `colour` from the value `from` to `to` across the view; none where it is empty or
// a side is missing.
void drawBand(ChartPanel& panel, TimeSpan view, double from, double to, const QColor& colour, int& count)
{
    if (std::isnan(from) || std::isnan(to) || !(from < to))
        return;
    auto* lower = new QLineSeries;
    auto* upper = new QLineSeries;
    lower->append({{view.from, from}, {view.to, from}});
    upper->append({{view.from, to}, {view.to, to}});
    auto* area = new QAreaSeries(upper, lower);
    upper->setParent(area);
    lower->setParent(area);
    area->setColor(colour);
    area->setPen(Qt::NoPen);
    attach(panel, area, false);
    ++count;
}

// The bands of `limit` on the values axis as it stands: yellow from a yellow limit to the red
// one beyond it, or to the edge; red beyond that. Each is cut to the axis and the view: an edge
// far beyond them would lie millions of pixels away, where the painter's coordinates no longer
// hold and the band is drawn off its place, or not at all.
void drawBands(ChartPanel& panel, const limits::Limit& limit, TimeSpan view)
{
    const double bottom = panel.values->min();
    const double top = panel.values->max();
    const auto cut = [&](double value) { return std::isnan(value) ? value : std::clamp(value, bottom, top); };
    const double redLow = std::isnan(limit.redLow) ? bottom : cut(limit.redLow);
    const double redHigh = std::isnan(limit.redHigh) ? top : cut(limit.redHigh);
    drawBand(panel, view, redLow, cut(limit.yellowLow), kYellowBand, panel.marks.yellowBands);
    drawBand(panel, view, cut(limit.yellowHigh), redHigh, kYellowBand, panel.marks.yellowBands);
    drawBand(panel, view, bottom, cut(limit.redLow), kRedBand, panel.marks.redBands);
    drawBand(panel, view, cut(limit.redHigh), top, kRedBand, panel.marks.redBands);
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

// The time axis over the view: round ticks whose labels fit `plotWidth` without overlap, and
// what their labels leave out in its title.
void drawTimeAxis(ChartPanel& panel, TimeSpan view, double plotWidth, const QString& timeTitle)
{
    for (const QString& label : panel.time->categoriesLabels())
        panel.time->remove(label);
    panel.time->setRange(view.from, view.to);
    panel.time->setStartValue(view.from);
    const QFontMetricsF metrics(panel.time->labelsFont());
    TickRoom room;
    room.width = plotWidth;
    // Left of the plot lie the values' labels, above the time axis's; right of it the margin.
    room.left = metrics.horizontalAdvance(QStringLiteral("00:00"));
    room.right = kPanelMargins.right();
    room.gap = metrics.horizontalAdvance(QStringLiteral("00"));
    room.textWidth = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    const TimeAxis axis = timeAxis(view, room);
    for (const TimeTick& tick : axis.ticks)
        panel.time->append(tick.label, tick.time);
    panel.time->setTitleText(axis.context.isEmpty() ? timeTitle
                                                    : timeTitle + QStringLiteral(", ") + axis.context);
}

}  // namespace

QColor channelColour(std::size_t channel)
{
    // Far apart in hue and lightness, so that each line is told from the others, and from the
    // amber and red of the limit marks: no orange, yellow or red.
    static const std::array<QColor, kChannelCount> colours{{
        {0, 114, 178},    // battery
        {117, 112, 179},  // 5 V bus
        {0, 158, 115},    // 12 V bus
        {204, 121, 167},  // battery temperature
        {86, 180, 233},   // AVR1
        {102, 166, 30},   // AVR2
        {0, 0, 0},        // COMM box
        {140, 86, 75},    // VREG box
    }};
    return colours.at(channel);
}

QColor limitMarkColour(bool red)
{
    return red ? kRedMark : kYellowMark;
}

QAbstractSeries* markPoint(ChartPanel& panel, double time, double value)
{
    auto* ring = new QScatterSeries;
    ring->setName(QStringLiteral("stepped point"));
    ring->setColor(Qt::transparent);
    ring->setBorderColor(Qt::black);
    QPen pen(Qt::black);
    pen.setWidthF(2);
    ring->setPen(pen);
    ring->setMarkerSize(14);
    ring->append(time, value);
    attach(panel, ring, false);
    return ring;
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
    std::array<Pieces, kChannelCount> pieces;
    std::vector<std::size_t> plotted;
    for (std::size_t c = 0; c < kChannelCount; ++c)
        if (shown[c]) {
            pieces[c] = series->lines(c, view, static_cast<std::size_t>(plotWidth), gap);
            if (!pieces[c].empty())
                plotted.push_back(c);
        }
    // A view between two frames holds no value, but the lines cross it: their ends set the axis.
    if (!(low <= high))
        for (const std::size_t c : plotted)
            for (const auto& piece : pieces[c])
                for (const TelemetrySeries::Point& point : piece.points) {
                    low = std::min(low, point.value);
                    high = std::max(high, point.value);
                }
    if (!(low <= high))
        low = high = 0;

    const double margin = std::max((high - low) * 0.05, panel.volts ? 0.05 : 1.0);
    panel.values->setRange(low - margin, high + margin);
    panel.values->applyNiceNumbers();
    // The bands first, behind the lines.
    if (table && !plotted.empty())
        if (const limits::Limit* limit = oneLimit(*table, plotted); limit && limit->any())
            drawBands(panel, *limit, view);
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
