/*
 * Shows telemetry as a grid of line charts over one shared time span, with a note above and a
 * readout and reset button below. plot() comes first: it keeps the data, builds the panels and
 * sets the full span, and until then a redraw does nothing. Keys, wheel, drags and the public view
 * methods change the span in m_state, and applyView() then redraws every panel from it. Hovering
 * and cursor steps leave the drawing alone and only pick one of the points already drawn for the
 * readout.
 */
#include "chart/telemetry_chart.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRubberBand>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "chart/panel_drawing.h"
#include "limits/limits.h"

namespace orvella::chart {
namespace {

QString fromUtf16(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

constexpr int kRowHeight = 230;    // a row of panels that reads well
constexpr int kSmallestRow = 200;  // and the least before the rows scroll
constexpr int kHoverReach = 24;    // pixels from a point that a hover reads it

// Rounds to whole milliseconds first, and shows them only where they are not zero: 12.3456 s
// becomes 12346 ms and ends in "12.346", while 12.0004 s becomes 12000 ms and ends in "12".
QString timeText(double time)
{
    const auto ms = static_cast<qint64>(std::llround(time * 1000));
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return QLocale::c().toString(at, ms % 1000 == 0 ? QStringLiteral("yyyy-MM-dd hh:mm:ss")
                                                    : QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString valueText(std::size_t channel, double value)
{
    // Volts get three decimals, every other quantity none: 3.70449 reads 3.704 and 21.6 reads 22.
    // The C locale keeps the point as decimal sign whatever the user's settings.
    const bool volts = kChannels[channel].volts;
    return QLocale::c().toString(value, 'f', volts ? 3 : 0) + QLatin1Char(' ') +
           fromUtf16(kChannels[channel].field->unit);
}

}  // namespace

QColor TelemetryChart::channelColour(std::size_t channel)
{
    // The namespace is needed: without it the name finds this member itself and the call never
    // ends.
    return chart::channelColour(channel);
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
    // The grid fills the scroll area, but is not squeezed below the minimum height that
    // rebuildPanels() gives it; below that the rows scroll.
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
    // Two panels count as one row, and no panels still as one: four panels ask for 2 * 230 = 460
    // pixels, plus the note. isHidden() rather than isVisible(), since the latter is false for
    // everything until the window itself is shown.
    const int rows = std::max<int>(1, static_cast<int>(m_panels.size() / 2));
    return rows * kRowHeight + (m_note->isHidden() ? 0 : m_note->sizeHint().height());
}

void TelemetryChart::rebuildPanels()
{
    // A redraw of the same satellites keeps the panels.
    const std::vector<std::pair<std::string, bool>> wanted = panelsOf(*m_data);
    // Both the satellites and their order must match, as a panel is addressed by its index. Panels
    // that stay are merely drawn anew by the applyView() that follows in plot().
    bool unchanged = wanted.size() == m_panels.size();
    for (std::size_t i = 0; unchanged && i < wanted.size(); ++i)
        unchanged = m_panels[i].satellite == wanted[i].first && m_panels[i].volts == wanted[i].second;
    if (unchanged)
        return;
    // Out of the list before they go: a view's viewport has events while it is destroyed.
    std::vector<QChartView*> old;
    for (ChartPanel& panel : m_panels) {
        panel.viewport->removeEventFilter(this);
        old.push_back(panel.view);
    }
    m_panels.clear();
    qDeleteAll(old);
    // One row per satellite, the volts left and the temperatures right.
    auto* grid = static_cast<QGridLayout*>(m_grid->layout());
    int row = -1;
    std::string last = "\x01";
    for (const auto& [satellite, volts] : wanted) {
        // A new row starts where the satellite changes, so the panels of one satellite must follow
        // each other in `wanted`. The test for row < 0 opens the first row whatever the first name
        // is.
        if (satellite != last || row < 0)
            ++row;
        last = satellite;
        ChartPanel panel = buildPanel(satellite, volts, m_grid);
        panel.viewport->installEventFilter(this);
        grid->addWidget(panel.view, row, volts ? 0 : 1);
        m_panels.push_back(std::move(panel));
    }
    // A grid layout does not give up rows it once had. After going from three satellites to one,
    // rows 1 and 2 are still there and must lose their stretch, or they would take up empty space.
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setRowStretch(r, r <= row ? 1 : 0);
    m_grid->setMinimumHeight((row + 1) * kSmallestRow);
    // The point is held as indices of panel, line and point, which would mean something else among
    // the new panels.
    m_state.forgetPoint();
}

void TelemetryChart::plot(const ChartData& chartData)
{
    // Only the address is kept, and every later zoom, pan or resize reads through it: `chartData`
    // must outlive this widget or the next call of plot(). It is set before rebuildPanels(), which
    // takes the wanted panels from it.
    m_data = &chartData;
    rebuildPanels();
    const ChartData::Axis axis = chartData.axis();
    m_outside = axis.outside;
    const Selection& asked = chartData.selection();
    // The full span has to be set before applyView() below, which draws whatever span m_state
    // holds. With no data there is no axis span to pass on, and the present time is handed over
    // along with the limits asked for.
    m_state.setFull(axisSpan(chartData.empty() ? std::nullopt : std::optional(axis.span), asked.from,
                             asked.to, static_cast<double>(QDateTime::currentSecsSinceEpoch())));
    // The note: stray frames, and each satellite's frames out of limits.
    QStringList notes;
    if (m_outside > 0)
        notes.append(m_outside == 1 ? tr("1 frame lies outside the time axis (a stray time)")
                                    : tr("%1 frames lie outside the time axis (stray times)")
                                          .arg(QLocale::c().toString(static_cast<qulonglong>(m_outside))));
    // Without limits there is nothing to count, so no satellite gets a note; nor does a satellite
    // without samples, for which "no frame out of limits" would mislead.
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
    applyView();
}

void TelemetryChart::setView(TimeSpan span)
{
    m_state.setView(span);
    applyView();
}

void TelemetryChart::resetView()
{
    m_state.reset();
    applyView();
}

void TelemetryChart::zoom(double factor, double centre)
{
    m_state.zoom(factor, centre);
    applyView();
}

void TelemetryChart::pan(double fraction)
{
    m_state.pan(fraction);
    applyView();
}

void TelemetryChart::applyView()
{
    // A resize can come before the first plot().
    if (!m_data)
        return;
    for (ChartPanel& panel : m_panels)
        drawPanel(panel, *m_data, m_style, m_state.view());
    m_state.keepPointIn(m_panels.size());
    // Queued, since the plot areas are known only once the charts have laid themselves out, which
    // happens after this call returns.
    QMetaObject::invokeMethod(this, &TelemetryChart::alignPlotAreas, Qt::QueuedConnection);
}

QImage TelemetryChart::picture()
{
    // The bar with the readout and the button is left out of the picture and put back at the end
    // only if it was shown before. The layout is activated by hand because a widget that was never
    // shown has had no layout pass yet.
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

void TelemetryChart::alignPlotAreas()
{
    chart::alignPlotAreas(m_panels);
}

void TelemetryChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // After the views have their new sizes: the lines are reduced to the new width.
    QMetaObject::invokeMethod(this, &TelemetryChart::applyView, Qt::QueuedConnection);
}

QRectF TelemetryChart::plotArea(std::size_t panelIndex) const
{
    const ChartPanel& panel = m_panels.at(panelIndex);
    const QRectF inScene = panel.chart->plotArea();
    // From the chart's coordinates to the scene, to the view, to this widget. Only the corner is
    // mapped; the size is taken over as it is, which holds while the view does not scale its
    // scene.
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
    const ChartPanel& panel = m_panels.at(panelIndex);
    const QPointF inChart = panel.chart->mapToPosition({time, value});
    // The place is in the coordinates of the panel's view, not of this widget as in plotArea().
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

void TelemetryChart::showReadout(ViewState::Point point)
{
    // The indices are not checked here: the point must belong to the lines as they are drawn now.
    const ChartPanel& panel = m_panels[point.panel];
    const DrawnLine& line = panel.drawn[point.line];
    const TelemetrySeries::Point& at = line.points[point.point];
    m_readout->setText(QStringLiteral("%1 %2 \u00b7 %3 \u00b7 %4 \u00b7 %5")
                           .arg(timeText(at.time), m_style.timeTitle, satelliteName(panel.satellite),
                                channelName(line.channel), valueText(line.channel, at.value)));
}

// Finds the drawn point nearest to the pointer, over all lines of the panel. With nothing in
// reach, the readout and the cursor stay as they were.
void TelemetryChart::hoverAt(std::size_t panelIndex, QPoint inView)
{
    const ChartPanel& panel = m_panels[panelIndex];
    const QPointF inChart = panel.chart->mapFromScene(panel.view->mapToScene(inView));
    if (!panel.chart->plotArea()
             .adjusted(-kHoverReach, -kHoverReach, kHoverReach, kHoverReach)
             .contains(inChart))
        return;
    // Squared distances, which spares the root: the reach of 24 pixels is 576. A point 12 pixels
    // across and 16 down gives 400 and is taken; from then on another must come to 400 or less. On
    // a tie the later one wins.
    double best = kHoverReach * kHoverReach;
    const DrawnLine* bestLine = nullptr;
    std::size_t bestPoint = 0;
    for (const DrawnLine& line : panel.drawn) {
        // The points in time order: only those within reach of the pointer's column are looked at.
        const double from = panel.chart->mapToValue(inChart - QPointF(kHoverReach, 0)).x();
        const double to = panel.chart->mapToValue(inChart + QPointF(kHoverReach, 0)).x();
        // The binary search relies on the line's points being sorted by time.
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
        // The line's index is its offset in panel.drawn, so bestLine has to point into that list
        // and not at a copy.
        m_state.pointAt({panelIndex, static_cast<std::size_t>(bestLine - panel.drawn.data()), bestPoint});
        showReadout(m_state.stepped());
    }
}

void TelemetryChart::stepCursor(int points, int lines)
{
    // The points are grouped by panel and line in the order of m_panels and their drawn lines, so
    // that the indices step() returns fit showReadout().
    ViewState::Lines drawn(m_panels.size());
    for (std::size_t p = 0; p < m_panels.size(); ++p)
        for (const DrawnLine& line : m_panels[p].drawn)
            drawn[p].emplace_back(line.points);
    if (const auto stepped = m_state.step(drawn, points, lines))
        showReadout(*stepped);
}

double TelemetryChart::timeAt(const ChartPanel& panel, QPoint inView) const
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
    // Qt does not support exceptions thrown through its event loop, so none may leave this handler
    // or eventFilter().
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
        // The event counts as handled, so the view does not act on it after a failure halfway.
        return true;
    }
}

void TelemetryChart::handleKey(QKeyEvent* event)
{
    const auto command = keyCommand(event->key());
    if (!command) {
        // The base class ignores a key it has no use for, which lets it travel on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    if (command->kind == KeyCommand::Kind::Step) {
        // A step moves only the cursor among the drawn points; the other commands change the span
        // and need a redraw.
        stepCursor(command->points, command->lines);
    } else {
        m_state.press(*command);
        applyView();
    }
    event->accept();
}

// Wheel and mouse button or move events end here with true, so the chart view does not see them;
// other events pass through. The reference to the panel stays valid throughout, because changing
// the span redraws the panels without rebuilding them.
bool TelemetryChart::filterPanelEvent(QObject* watched, QEvent* event)
{
    const auto index = panelOf(watched);
    if (!index)
        return QWidget::eventFilter(watched, event);
    const ChartPanel& panel = m_panels[*index];
    auto* viewport = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // A wheel reports 120 for one notch. Fine wheels send parts of it: four events of 30 each
        // zoom by the fourth root of the step, and together by one full step. Zero, as from
        // sideways scrolling, is swallowed without a redraw.
        const double notches = wheel->angleDelta().y() / 120.0;
        if (notches != 0)
            zoom(std::pow(ViewState::kWheelStep, notches), timeAt(panel, wheel->position().toPoint()));
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        setFocus(Qt::MouseFocusReason);
        m_dragFrom = mouse->position().toPoint();
        // The span at the press is what a pan is measured against for the whole drag.
        m_dragView = m_state.view();
        m_dragPanel = *index;
        // The left button alone draws a band; with Shift it falls through to the pan below.
        if (mouse->button() == Qt::LeftButton && !(mouse->modifiers() & Qt::ShiftModifier)) {
            m_drag = Drag::Band;
            if (!m_band)
                m_band = new QRubberBand(QRubberBand::Rectangle);
            // One band serves all panels and moves to the one pressed. setParent() hides a widget,
            // so show() is needed each time.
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
            // The band covers the full height of the plot, as only time is zoomed. The smaller x
            // is its left edge, so dragging leftwards works too.
            m_band->setGeometry(
                QRect(QPoint(std::min(m_dragFrom.x(), at.x()), top.y()),
                      QSize(std::abs(at.x() - m_dragFrom.x()), static_cast<int>(area.height()))));
        } else if (m_drag == Drag::Pan && m_dragPanel == *index) {
            const double width = panel.chart->plotArea().width();
            if (width > 0) {
                // Always from the press, not from the last move, so that rounding does not add up.
                // With a plot 1000 pixels wide and a span of 0 to 600 s, 100 pixels to the right
                // give a shift of 60 s and ask for -60 to 540: the data follow the pointer.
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
            // Fewer than 4 pixels count as a click, which would otherwise zoom into a sliver of
            // time.
            if (std::abs(x - m_dragFrom.x()) >= 4) {
                const double a = timeAt(panel, {m_dragFrom.x(), m_dragFrom.y()});
                const double b = timeAt(panel, {x, m_dragFrom.y()});
                // Ordered here, since a drag to the left makes b the earlier time.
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
