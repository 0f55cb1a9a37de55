#include "chart/telemetry_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRubberBand>
#include <QScatterSeries>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include "chart/time_ticks.h"
#include "limits/limits.h"

namespace orvella::chart {
namespace {

QString fromUtf16(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// A label without the field name's double blank ("Battery  Temp").
QString channelName(std::size_t channel)
{
    return fromUtf16(kChannels[channel].field->label).simplified();
}

QString satelliteName(const std::string& satellite)
{
    return satellite.empty() ? QObject::tr("(no satellite)") : QString::fromStdString(satellite);
}

constexpr QMargins kMargins(8, 4, 8, 4);
constexpr int kRowHeight = 230;        // a row of panels that reads well
constexpr int kSmallestRow = 200;      // and the least before the rows scroll
constexpr double kSmallestView = 1.0;  // seconds
constexpr double kWidestView = 1e4;    // times the data's span
constexpr double kWheelStep = 0.8;     // the view's width per notch
constexpr double kPanStep = 0.1;       // of the view's width, per arrow key
constexpr int kHoverReach = 24;        // pixels from a point that a hover reads it
constexpr double kTickSpacing = 110;   // pixels between time labels, at least
constexpr qreal kLoneMarker = 7;       // pixels across a lone sample's marker
constexpr qreal kDot = 3.5;            // and a short stretch's dot

const QColor kYellowBand(255, 236, 140, 110);
const QColor kRedBand(240, 120, 120, 90);
const QColor kYellowMark(230, 160, 0);
const QColor kRedMark(200, 0, 0);

QString timeText(double time)
{
    const auto ms = static_cast<qint64>(std::llround(time * 1000));
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return QLocale::c().toString(at, ms % 1000 == 0 ? QStringLiteral("yyyy-MM-dd hh:mm:ss")
                                                    : QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString valueText(std::size_t channel, double value)
{
    const bool volts = kChannels[channel].volts;
    return QLocale::c().toString(value, 'f', volts ? 3 : 0) + QLatin1Char(' ') +
           fromUtf16(kChannels[channel].field->unit);
}

// Every text in the faces that the package installs, asked for by name: the platform's
// "sans-serif" may be a monospace (Liberation Mono, where fonts-liberation is the only font).
QFont inChartFaces(QFont font)
{
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    return font;
}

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

}  // namespace

QColor TelemetryChart::channelColour(std::size_t channel)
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

TelemetryChart::TelemetryChart(const QString& title, ChartStyle style, QWidget* parent)
    : QWidget(parent), m_style(std::move(style))
{
    setWindowTitle(title);
    setFont(inChartFaces(font()));  // the note, the readout and the button
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_note = new QLabel(this);
    m_note->setContentsMargins(10, 4, 10, 0);
    m_note->setWordWrap(true);
    m_note->hide();
    layout->addWidget(m_note);
    // The rows scroll where the window is too low for them all to stay readable.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new QWidget(scroll);
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    scroll->setWidget(m_grid);
    layout->addWidget(scroll, 1);
    m_bar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(10, 2, 6, 4);
    m_readout = new QLabel(m_bar);
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_readout->setText(tr("Point at a line for its value; drag to zoom, wheel to zoom, "
                          "middle button or Shift+drag to pan"));
    m_reset = new QPushButton(tr("&Reset view"), m_bar);
    m_reset->setFocusPolicy(Qt::NoFocus);  // the keys stay with the chart
    connect(m_reset, &QPushButton::clicked, this, &TelemetryChart::resetView);
    bar->addWidget(m_readout, 1);
    bar->addWidget(m_reset);
    layout->addWidget(m_bar);
    resize(1200, 800);
}

int TelemetryChart::neededHeight() const
{
    const int rows = std::max<int>(1, static_cast<int>(m_panels.size() / 2));
    return rows * kRowHeight + (m_note->isHidden() ? 0 : m_note->sizeHint().height());
}

void TelemetryChart::rebuildPanels()
{
    // One row per satellite, the volts left and the temperatures right, when the satellites
    // have changed; a redraw of the same satellites keeps the panels.
    std::vector<std::pair<std::string, bool>> wanted;
    for (const auto& [name, series] : m_data->satellites())
        if (series.sampleCount() > 0)
            for (const bool volts : {true, false}) {
                bool any = false;
                for (std::size_t c = 0; c < kChannelCount; ++c)
                    any = any || (kChannels[c].volts == volts && m_data->selection().channels[c]);
                if (any)
                    wanted.emplace_back(name, volts);
            }
    if (wanted.empty())
        wanted.emplace_back(std::string(), true);  // empty axes, until frames come
    bool unchanged = wanted.size() == m_panels.size();
    for (std::size_t i = 0; unchanged && i < wanted.size(); ++i)
        unchanged = m_panels[i].satellite == wanted[i].first && m_panels[i].volts == wanted[i].second;
    if (unchanged)
        return;
    // Out of the list before they go: a view's viewport has events while it is destroyed.
    std::vector<QChartView*> old;
    for (Panel& panel : m_panels) {
        panel.viewport->removeEventFilter(this);
        old.push_back(panel.view);
    }
    m_panels.clear();
    qDeleteAll(old);
    auto* grid = static_cast<QGridLayout*>(m_grid->layout());
    int row = -1;
    std::string last = "\x01";
    for (const auto& [satellite, volts] : wanted) {
        if (satellite != last || row < 0)
            ++row;
        last = satellite;
        Panel panel;
        panel.satellite = satellite;
        panel.volts = volts;
        panel.chart = new QChart;
        // At the right, one name a line: "ORVE1 COMM Box Temp" five times fits no row.
        panel.chart->legend()->setAlignment(Qt::AlignRight);
        QFont legendFont = inChartFaces(panel.chart->legend()->font());
        legendFont.setPointSizeF(legendFont.pointSizeF() * 0.85);
        panel.chart->legend()->setFont(legendFont);
        panel.chart->setMargins(kMargins);
        panel.chart->setTitle(satelliteName(satellite));
        QFont font = inChartFaces(panel.chart->titleFont());
        font.setBold(true);
        panel.chart->setTitleFont(font);
        panel.time = new QCategoryAxis;
        panel.time->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        panel.values = new QValueAxis;
        panel.values->setTitleText(volts ? tr("Voltage (V)") : tr("Temperature (\u00b0C)"));
        panel.values->setLabelFormat(volts ? QStringLiteral("%.2f") : QStringLiteral("%.0f"));
        panel.chart->addAxis(panel.time, Qt::AlignBottom);
        panel.chart->addAxis(panel.values, Qt::AlignLeft);
        for (QAbstractAxis* axis :
             {static_cast<QAbstractAxis*>(panel.time), static_cast<QAbstractAxis*>(panel.values)}) {
            axis->setLabelsFont(inChartFaces(axis->labelsFont()));
            axis->setTitleFont(inChartFaces(axis->titleFont()));
        }
        panel.view = new QChartView(panel.chart, m_grid);
        panel.view->setRenderHint(QPainter::Antialiasing);
        panel.view->setFocusPolicy(Qt::NoFocus);
        panel.viewport = panel.view->viewport();
        panel.viewport->setMouseTracking(true);
        panel.viewport->installEventFilter(this);
        grid->addWidget(panel.view, row, volts ? 0 : 1);
        m_panels.push_back(std::move(panel));
    }
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setRowStretch(r, r <= row ? 1 : 0);
    m_grid->setMinimumHeight((row + 1) * kSmallestRow);
    m_cursor = {};
}

void TelemetryChart::plot(const ChartData& chartData)
{
    m_data = &chartData;
    rebuildPanels();
    const ChartData::Axis axis = chartData.axis();
    m_outside = axis.outside;
    if (chartData.empty()) {
        const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
        m_full = {now, now + 3600};
    } else if (axis.span.to - axis.span.from < 60) {
        const double middle = (axis.span.from + axis.span.to) / 2;
        m_full = {middle - 30, middle + 30};  // a lone frame, or a few: a minute around them
    } else {
        m_full = axis.span;
    }
    // A range asked for is the axis, so that what has no frames in it shows as such.
    const Selection& asked = chartData.selection();
    if (asked.from && asked.to) {
        m_full = {*asked.from, *asked.to};
    } else if (asked.from && *asked.from < m_full.to) {
        m_full.from = *asked.from;
    } else if (asked.to && *asked.to > m_full.from) {
        m_full.to = *asked.to;
    }
    // The note: stray frames, and each satellite's frames out of limits.
    QStringList notes;
    if (m_outside > 0)
        notes.append(m_outside == 1 ? tr("1 frame lies outside the time axis (a stray time)")
                                    : tr("%1 frames lie outside the time axis (stray times)")
                                          .arg(QLocale::c().toString(static_cast<qulonglong>(m_outside))));
    if (chartData.limits() && !chartData.limits()->empty())
        for (const auto& [name, series] : chartData.satellites()) {
            if (series.sampleCount() == 0)
                continue;
            const auto out = chartData.outOfLimits(name);
            const QString count = QLocale::c().toString(static_cast<qulonglong>(out.red + out.yellow));
            notes.append(out.red + out.yellow == 0
                             ? tr("%1: no frame out of limits").arg(satelliteName(name))
                             : tr("%1: %2 frames out of limits (%3 red, %4 yellow)")
                                   .arg(satelliteName(name), count,
                                        QLocale::c().toString(static_cast<qulonglong>(out.red)),
                                        QLocale::c().toString(static_cast<qulonglong>(out.yellow))));
        }
    m_note->setText(notes.join(QStringLiteral(" \u00b7 ")));
    m_note->setVisible(!notes.isEmpty());
    if (!m_zoomed)
        m_view = m_full;
    applyView();
}

void TelemetryChart::setView(TimeSpan span)
{
    const double fullWidth = std::max(m_full.to - m_full.from, kSmallestView);
    double width = std::clamp(span.to - span.from, kSmallestView, fullWidth * kWidestView);
    const double middle = (span.from + span.to) / 2;
    m_view = {middle - width / 2, middle + width / 2};
    m_zoomed = true;
    applyView();
}

void TelemetryChart::resetView()
{
    m_zoomed = false;
    m_view = m_full;
    applyView();
}

void TelemetryChart::zoom(double factor, double centre)
{
    setView({centre - (centre - m_view.from) * factor, centre + (m_view.to - centre) * factor});
}

void TelemetryChart::pan(double fraction)
{
    const double shift = (m_view.to - m_view.from) * fraction;
    setView({m_view.from + shift, m_view.to + shift});
}

void TelemetryChart::applyView()
{
    if (!m_data)
        return;
    for (Panel& panel : m_panels)
        fill(panel);
    if (m_cursor.panel >= m_panels.size())
        m_cursor = {};
    QMetaObject::invokeMethod(this, &TelemetryChart::alignPlotAreas, Qt::QueuedConnection);
}

void TelemetryChart::fill(Panel& panel)
{
    panel.chart->removeAllSeries();
    panel.drawn.clear();
    panel.legend.clear();
    panel.marks = {};
    const auto found = m_data->satellites().find(panel.satellite);
    const TelemetrySeries* series = found == m_data->satellites().end() ? nullptr : &found->second;
    const double plotWidth = panel.chart->plotArea().width();
    const auto columns = static_cast<std::size_t>(plotWidth > 50 ? plotWidth : 1000);
    const double gap = series ? ChartData::gapOf(*series, m_style.gap) : 0;
    const limits::Table* table =
        m_style.limits && !m_style.limits->empty() ? &m_style.limits->forSatellite(panel.satellite) : nullptr;

    std::array<bool, kChannelCount> shown{};
    for (std::size_t c = 0; c < kChannelCount; ++c)
        shown[c] = kChannels[c].volts == panel.volts && m_data->selection().channels[c];
    auto [low, high] = series ? series->range(shown, m_view) : std::pair{0.0, 0.0};
    if (!(low <= high))
        low = high = 0;

    const auto attach = [&](QAbstractSeries* item, bool inLegend) {
        panel.chart->addSeries(item);
        item->attachAxis(panel.time);
        item->attachAxis(panel.values);
        if (inLegend)
            panel.legend.append(item->name());
        else
            for (QLegendMarker* marker : panel.chart->legend()->markers(item))
                marker->setVisible(false);
    };
    std::array<std::vector<TelemetrySeries::Piece>, kChannelCount> pieces;
    std::vector<std::size_t> plotted;
    for (std::size_t c = 0; c < kChannelCount; ++c)
        if (shown[c] && series) {
            pieces[c] = series->lines(c, m_view, columns, gap);
            if (!pieces[c].empty())
                plotted.push_back(c);
        }

    const double margin = std::max((high - low) * 0.05, panel.volts ? 0.05 : 1.0);
    panel.values->setRange(low - margin, high + margin);
    panel.values->applyNiceNumbers();

    // The bands first, behind the lines, where one limit holds for every quantity drawn here.
    if (table && !plotted.empty()) {
        const auto key = limits::valueKey(*kChannels[plotted[0]].field);
        bool one = key.has_value();
        for (const std::size_t c : plotted) {
            const auto other = limits::valueKey(*kChannels[c].field);
            one = one && other && same((*table)[*key], (*table)[*other]);
        }
        if (one && (*table)[*key].any()) {
            const limits::Limit& limit = (*table)[*key];
            // Beyond the axis, whatever the zoom: the plot area cuts them.
            const double bottom = std::min({panel.values->min(), low, limit.redLow, limit.yellowLow}) - 1e6;
            const double top = std::max({panel.values->max(), high, limit.redHigh, limit.yellowHigh}) + 1e6;
            const double left = m_view.from - (m_view.to - m_view.from);
            const double right = m_view.to + (m_view.to - m_view.from);
            const auto band = [&](double from, double to, const QColor& colour, int& count) {
                if (std::isnan(from) || std::isnan(to) || !(from < to))
                    return;
                auto* lower = new QLineSeries;
                auto* upper = new QLineSeries;
                lower->append({{left, from}, {right, from}});
                upper->append({{left, to}, {right, to}});
                auto* area = new QAreaSeries(upper, lower);
                upper->setParent(area);
                lower->setParent(area);
                area->setColor(colour);
                area->setPen(Qt::NoPen);
                attach(area, false);
                ++count;
            };
            // Yellow from a yellow limit to the red one beyond it, or to the edge; red beyond that.
            const double redLow = std::isnan(limit.redLow) ? bottom : limit.redLow;
            const double redHigh = std::isnan(limit.redHigh) ? top : limit.redHigh;
            band(redLow, limit.yellowLow, kYellowBand, panel.marks.yellowBands);
            band(limit.yellowHigh, redHigh, kYellowBand, panel.marks.yellowBands);
            band(bottom, limit.redLow, kRedBand, panel.marks.redBands);
            band(limit.redHigh, top, kRedBand, panel.marks.redBands);
        }
    }

    QScatterSeries* yellowMarks = nullptr;
    QScatterSeries* redMarks = nullptr;
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        if (!shown[c] || !series)
            continue;
        const QString name = satelliteName(panel.satellite) + QLatin1Char(' ') + channelName(c);
        const QColor colour = channelColour(c);
        Drawn drawn{c, {}};
        bool named = false;
        // A lone sample: a marker, as a line of one point draws nothing; a stretch of frames
        // narrower than a column at this zoom: a dot.
        std::array<QScatterSeries*, 2> lone{};
        for (const auto& piece : pieces[c]) {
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
            attach(line, !named);
            named = true;
        }
        for (QScatterSeries* marker : lone)
            if (marker) {
                attach(marker, !named);
                named = true;
            }
        if (!named) {  // nothing in view: the name stays in the legend
            auto* line = new QLineSeries;
            line->setName(name);
            line->setPen(QPen(colour, 1.5));
            attach(line, true);
        }
        if (table)
            if (const auto key = limits::valueKey(*kChannels[c].field))
                for (const auto& point : drawn.points) {
                    const limits::State state = limits::check((*table)[*key], point.value).state;
                    if (state == limits::State::InLimits)
                        continue;
                    const bool red = limits::isRed(state);
                    QScatterSeries*& marks = red ? redMarks : yellowMarks;
                    if (!marks) {
                        marks = new QScatterSeries;
                        marks->setColor(red ? kRedMark : kYellowMark);
                        marks->setBorderColor(Qt::black);
                        marks->setMarkerSize(8);
                    }
                    marks->append(point.time, point.value);
                    ++(red ? panel.marks.redMarks : panel.marks.yellowMarks);
                }
        panel.drawn.push_back(std::move(drawn));
    }
    for (QScatterSeries* marks : {yellowMarks, redMarks})
        if (marks)
            attach(marks, false);

    // The time axis: round ticks over the view.
    for (const QString& label : panel.time->categoriesLabels())
        panel.time->remove(label);
    panel.time->setRange(m_view.from, m_view.to);
    panel.time->setStartValue(m_view.from);
    const int most = static_cast<int>((plotWidth > 50 ? plotWidth : 1000) / kTickSpacing);
    for (const TimeTick& tick : timeTicks(m_view, most))
        panel.time->append(tick.label, tick.time);
    const QString context = tickContext(m_view, most);
    panel.time->setTitleText(context.isEmpty() ? m_style.timeTitle
                                               : m_style.timeTitle + QStringLiteral(", ") + context);
}

QImage TelemetryChart::picture()
{
    const bool barShown = !m_bar->isHidden();
    m_bar->hide();
    ensurePolished();
    if (QLayout* box = layout())
        box->activate();
    QImage image(size(), QImage::Format_RGB32);
    // The charts lay themselves out as they are first drawn: only then can they be aligned,
    // and the lines reduced to the plot's width.
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 1)
            applyView();
        if (pass >= 1)
            alignPlotAreas();
        image.fill(Qt::white);
        QPainter painter(&image);
        render(&painter);
    }
    m_bar->setVisible(barShown);
    return image;
}

// Each panel lays out its plot area for its own labels; the time axes of a column line up
// only when all then take the narrowest span, by wider margins.
void TelemetryChart::alignPlotAreas()
{
    const auto settle = [this] {
        for (Panel& panel : m_panels)
            if (QGraphicsLayout* chartLayout = panel.chart->layout()) {
                chartLayout->invalidate();
                chartLayout->activate();
            }
        QCoreApplication::sendPostedEvents();
    };
    for (Panel& panel : m_panels)
        panel.chart->setMargins(kMargins);
    settle();
    for (const bool volts : {true, false}) {
        qreal left = -std::numeric_limits<qreal>::infinity();
        qreal right = std::numeric_limits<qreal>::infinity();
        for (const Panel& panel : m_panels)
            if (panel.volts == volts) {
                left = std::max(left, panel.chart->plotArea().left());
                right = std::min(right, panel.chart->plotArea().right());
            }
        for (Panel& panel : m_panels)
            if (panel.volts == volts) {
                QMargins margins = kMargins;
                const QRectF area = panel.chart->plotArea();
                margins.setLeft(margins.left() +
                                static_cast<int>(std::lround(std::max<qreal>(left - area.left(), 0))));
                margins.setRight(margins.right() +
                                 static_cast<int>(std::lround(std::max<qreal>(area.right() - right, 0))));
                panel.chart->setMargins(margins);
            }
    }
    settle();
}

void TelemetryChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // After the views have their new sizes: the lines are reduced to the new width.
    QMetaObject::invokeMethod(this, &TelemetryChart::applyView, Qt::QueuedConnection);
}

QRectF TelemetryChart::plotArea(std::size_t panelIndex) const
{
    const Panel& panel = m_panels.at(panelIndex);
    const QRectF inScene = panel.chart->plotArea();
    const QPoint inView = panel.view->mapFromScene(panel.chart->mapToScene(inScene.topLeft()));
    const QPoint topLeft = panel.view->mapTo(this, inView);
    return {QPointF(topLeft), inScene.size()};
}

QWidget* TelemetryChart::panelView(std::size_t panel) const
{
    return m_panels.at(panel).viewport;
}

QStringList TelemetryChart::legendNames(std::size_t panel) const
{
    return m_panels.at(panel).legend;
}

QPoint TelemetryChart::placeOf(std::size_t panelIndex, double time, double value) const
{
    const Panel& panel = m_panels.at(panelIndex);
    const QPointF inChart = panel.chart->mapToPosition({time, value});
    return panel.view->mapFromScene(panel.chart->mapToScene(inChart));
}

QString TelemetryChart::readout() const
{
    return m_readout->text();
}

QString TelemetryChart::note() const
{
    return m_note->isHidden() ? QString() : m_note->text();
}

TelemetryChart::Marks TelemetryChart::marksOf(std::size_t panel) const
{
    return m_panels.at(panel).marks;
}

void TelemetryChart::showReadout(const Panel& panel, const Drawn& line, std::size_t point)
{
    const TelemetrySeries::Point& at = line.points[point];
    m_readout->setText(QStringLiteral("%1 %2 \u00b7 %3 \u00b7 %4 \u00b7 %5")
                           .arg(timeText(at.time), m_style.timeTitle, satelliteName(panel.satellite),
                                channelName(line.channel), valueText(line.channel, at.value)));
}

void TelemetryChart::hoverAt(std::size_t panelIndex, QPoint inView)
{
    const Panel& panel = m_panels[panelIndex];
    const QPointF inChart = panel.chart->mapFromScene(panel.view->mapToScene(inView));
    if (!panel.chart->plotArea()
             .adjusted(-kHoverReach, -kHoverReach, kHoverReach, kHoverReach)
             .contains(inChart))
        return;
    double best = kHoverReach * kHoverReach;
    const Drawn* bestLine = nullptr;
    std::size_t bestPoint = 0;
    for (const Drawn& line : panel.drawn) {
        // The points in time order: only those within reach of the pointer's column are looked at.
        const double from = panel.chart->mapToValue(inChart - QPointF(kHoverReach, 0)).x();
        const double to = panel.chart->mapToValue(inChart + QPointF(kHoverReach, 0)).x();
        auto at = std::lower_bound(line.points.begin(), line.points.end(), from,
                                   [](const TelemetrySeries::Point& p, double t) { return p.time < t; });
        for (; at != line.points.end() && at->time <= to; ++at) {
            const QPointF place = panel.chart->mapToPosition({at->time, at->value});
            const double dx = place.x() - inChart.x(), dy = place.y() - inChart.y();
            if (dx * dx + dy * dy <= best) {
                best = dx * dx + dy * dy;
                bestLine = &line;
                bestPoint = static_cast<std::size_t>(at - line.points.begin());
            }
        }
    }
    if (bestLine) {
        m_cursor = {panelIndex, static_cast<std::size_t>(bestLine - panel.drawn.data()), bestPoint};
        showReadout(panel, *bestLine, bestPoint);
    }
}

void TelemetryChart::stepCursor(int points, int lines)
{
    if (m_panels.empty())
        return;
    // The lines of all panels in order, those with points only.
    std::vector<std::pair<std::size_t, std::size_t>> order;
    for (std::size_t p = 0; p < m_panels.size(); ++p)
        for (std::size_t l = 0; l < m_panels[p].drawn.size(); ++l)
            if (!m_panels[p].drawn[l].points.empty())
                order.emplace_back(p, l);
    if (order.empty())
        return;
    auto at = std::find(order.begin(), order.end(), std::pair{m_cursor.panel, m_cursor.line});
    std::size_t index = at == order.end() ? 0 : static_cast<std::size_t>(at - order.begin());
    const double time =
        at == order.end() ? m_view.from
                          : m_panels[m_cursor.panel]
                                .drawn[m_cursor.line]
                                .points
                                .at(std::min(m_cursor.point,
                                             m_panels[m_cursor.panel].drawn[m_cursor.line].points.size() - 1))
                                .time;
    index = static_cast<std::size_t>((static_cast<long>(index) + lines % static_cast<long>(order.size()) +
                                      static_cast<long>(order.size())) %
                                     static_cast<long>(order.size()));
    const Panel& panel = m_panels[order[index].first];
    const Drawn& line = panel.drawn[order[index].second];
    // The point at the same time on another line; else the next one.
    auto near = std::lower_bound(line.points.begin(), line.points.end(), time,
                                 [](const TelemetrySeries::Point& p, double t) { return p.time < t; });
    auto point = static_cast<long>(near - line.points.begin());
    if (at != order.end() && lines == 0)
        point = static_cast<long>(m_cursor.point) + points;
    point = std::clamp<long>(point, 0, static_cast<long>(line.points.size()) - 1);
    m_cursor = {order[index].first, order[index].second, static_cast<std::size_t>(point)};
    showReadout(panel, line, m_cursor.point);
}

double TelemetryChart::timeAt(const Panel& panel, QPoint inView) const
{
    return panel.chart->mapToValue(panel.chart->mapFromScene(panel.view->mapToScene(inView))).x();
}

std::optional<std::size_t> TelemetryChart::panelOf(QObject* viewport) const
{
    for (std::size_t i = 0; i < m_panels.size(); ++i)
        if (m_panels[i].viewport == viewport)
            return i;
    return std::nullopt;
}

void TelemetryChart::keyPressEvent(QKeyEvent* event)
{
    try {
        handleKey(event);
    } catch (const std::exception&) {
        event->accept();  // out of memory for a redraw: the view stays as it was drawn
    }
}

bool TelemetryChart::eventFilter(QObject* watched, QEvent* event)
{
    try {
        return filterPanelEvent(watched, event);
    } catch (const std::exception&) {
        return true;
    }
}

void TelemetryChart::handleKey(QKeyEvent* event)
{
    const double middle = (m_view.from + m_view.to) / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(0.5, middle);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        zoom(2, middle);
        break;
    case Qt::Key_Left:
        pan(-kPanStep);
        break;
    case Qt::Key_Right:
        pan(kPanStep);
        break;
    case Qt::Key_Home:
    case Qt::Key_Escape:
    case Qt::Key_0:
        resetView();
        break;
    case Qt::Key_Comma:
        stepCursor(-1, 0);
        break;
    case Qt::Key_Period:
        stepCursor(1, 0);
        break;
    case Qt::Key_BracketLeft:
        stepCursor(0, -1);
        break;
    case Qt::Key_BracketRight:
        stepCursor(0, 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool TelemetryChart::filterPanelEvent(QObject* watched, QEvent* event)
{
    const auto index = panelOf(watched);
    if (!index)
        return QWidget::eventFilter(watched, event);
    const Panel& panel = m_panels[*index];
    auto* viewport = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const double notches = wheel->angleDelta().y() / 120.0;
        if (notches != 0)
            zoom(std::pow(kWheelStep, notches), timeAt(panel, wheel->position().toPoint()));
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        setFocus(Qt::MouseFocusReason);
        m_dragFrom = mouse->position().toPoint();
        m_dragView = m_view;
        m_dragPanel = *index;
        if (mouse->button() == Qt::LeftButton && !(mouse->modifiers() & Qt::ShiftModifier)) {
            m_drag = Drag::Band;
            if (!m_band)
                m_band = new QRubberBand(QRubberBand::Rectangle);
            m_band->setParent(viewport);
            m_band->setGeometry(QRect(m_dragFrom, QSize()));
            m_band->show();
        } else if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::MiddleButton ||
                   mouse->button() == Qt::RightButton) {
            m_drag = Drag::Pan;
        }
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (m_drag == Drag::Band && m_dragPanel == *index) {
            const QRectF area = panel.chart->plotArea();
            const QPoint top = panel.view->mapFromScene(panel.chart->mapToScene(area.topLeft()));
            m_band->setGeometry(
                QRect(QPoint(std::min(m_dragFrom.x(), at.x()), top.y()),
                      QSize(std::abs(at.x() - m_dragFrom.x()), static_cast<int>(area.height()))));
        } else if (m_drag == Drag::Pan && m_dragPanel == *index) {
            const double width = panel.chart->plotArea().width();
            if (width > 0) {
                const double shift = (at.x() - m_dragFrom.x()) / width * (m_dragView.to - m_dragView.from);
                setView({m_dragView.from - shift, m_dragView.to - shift});
            }
        } else {
            hoverAt(*index, at);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_drag == Drag::Band && m_band) {
            m_band->hide();
            const int x = mouse->position().toPoint().x();
            if (std::abs(x - m_dragFrom.x()) >= 4) {
                const double a = timeAt(panel, {m_dragFrom.x(), m_dragFrom.y()});
                const double b = timeAt(panel, {x, m_dragFrom.y()});
                setView({std::min(a, b), std::max(a, b)});
            }
        }
        m_drag = Drag::None;
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

}  // namespace orvella::chart
