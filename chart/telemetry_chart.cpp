#include "telemetry_chart.h"

#include <algorithm>
#include <cmath>

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QVBoxLayout>
#include <QValueAxis>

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

constexpr QMargins kMargins(8, 4, 8, 4);

// The time labels for the span shown: dates for days, times for hours.
QString timeFormat(double seconds)
{
    if (seconds > 14 * 86400.0)
        return QStringLiteral("yyyy-MM-dd");
    if (seconds > 86400.0)
        return QStringLiteral("yyyy-MM-dd hh:mm");
    return QStringLiteral("hh:mm:ss");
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

TelemetryChart::TelemetryChart(const QString& title, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_volts = makePanel(QString(), tr("Voltage (V)"), false);
    m_degrees = makePanel(QString(), tr("Temperature (\u00b0C)"), true);
    layout->addWidget(m_volts.view, 1);
    layout->addWidget(m_degrees.view, 1);
    resize(1200, 800);
}

TelemetryChart::Panel TelemetryChart::makePanel(const QString& title, const QString& valueTitle,
                                                bool showTimeLabels)
{
    Panel panel;
    panel.chart = new QChart;
    panel.chart->setTitle(title);
    panel.chart->legend()->setAlignment(Qt::AlignBottom);
    panel.chart->setMargins(kMargins);
    panel.time = new QDateTimeAxis;
    panel.time->setTitleText(showTimeLabels ? tr("UTC time") : QString());
    panel.time->setTickCount(7);
    panel.values = new QValueAxis;
    panel.values->setTitleText(valueTitle);
    panel.values->setLabelFormat(QStringLiteral("%.1f"));
    panel.chart->addAxis(panel.time, Qt::AlignBottom);
    panel.chart->addAxis(panel.values, Qt::AlignLeft);
    panel.view = new QChartView(panel.chart, this);
    panel.view->setRenderHint(QPainter::Antialiasing);
    return panel;
}

void TelemetryChart::plot(const TelemetrySeries& series)
{
    fill(m_volts, series, true);
    fill(m_degrees, series, false);
    // The same time range above and below, from the first sample to the last.
    double first = static_cast<double>(series.firstTime());
    double last = static_cast<double>(series.lastTime());
    if (series.empty()) {
        first = static_cast<double>(QDateTime::currentSecsSinceEpoch());
        last = first + 3600;
    } else if (last <= first) {
        first -= 30;
        last += 30;
    }
    for (Panel* panel : {&m_volts, &m_degrees}) {
        panel->time->setRange(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(first)), Qt::UTC),
                              QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::ceil(last)), Qt::UTC));
        panel->time->setFormat(timeFormat(last - first));
    }
    QMetaObject::invokeMethod(this, &TelemetryChart::alignPlotAreas, Qt::QueuedConnection);
}

void TelemetryChart::fill(Panel& panel, const TelemetrySeries& series, bool volts)
{
    panel.chart->removeAllSeries();
    for (std::size_t c = 0; c < kChannelCount; ++c) {
        if (kChannels[c].volts != volts)
            continue;
        bool first = true;
        auto pieces = series.lines(c);
        if (pieces.empty())
            pieces.emplace_back();  // an empty line still shows its name in the legend
        for (const auto& piece : pieces) {
            auto* line = new QLineSeries;
            line->setName(channelName(c));
            QPen pen(channelColour(c));
            pen.setWidthF(1.5);
            line->setPen(pen);
            QList<QPointF> points;
            points.reserve(static_cast<qsizetype>(piece.size()));
            for (const TelemetrySeries::Point& point : piece)
                points.append({point.utcSeconds * 1000.0, point.value});
            line->replace(points);
            panel.chart->addSeries(line);
            line->attachAxis(panel.time);
            line->attachAxis(panel.values);
            if (!first)
                for (QLegendMarker* marker : panel.chart->legend()->markers(line))
                    marker->setVisible(false);
            first = false;
        }
    }
    auto [low, high] = series.range(volts);
    const double margin = std::max((high - low) * 0.05, volts ? 0.1 : 1.0);
    panel.values->setRange(low - margin, high + margin);
    panel.values->applyNiceNumbers();
}

QImage TelemetryChart::picture()
{
    ensurePolished();
    if (QLayout* box = layout())
        box->activate();
    QImage image(size(), QImage::Format_RGB32);
    // The charts lay themselves out as they are first drawn: only then can they be aligned.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            alignPlotAreas();
        image.fill(Qt::white);
        QPainter painter(&image);
        render(&painter);
    }
    return image;
}

// The panels lay out their plot areas each for its own labels; the time axes line up only
// when both then take the narrower span, by wider margins.
void TelemetryChart::alignPlotAreas()
{
    const auto settle = [this] {
        for (Panel* panel : {&m_volts, &m_degrees})
            if (QGraphicsLayout* chartLayout = panel->chart->layout()) {
                chartLayout->invalidate();
                chartLayout->activate();
            }
        QCoreApplication::sendPostedEvents();
    };
    for (Panel* panel : {&m_volts, &m_degrees})
        panel->chart->setMargins(kMargins);
    settle();
    // The one whose plot area starts further left, or ends further right, gets a wider margin.
    const QRectF volts = m_volts.chart->plotArea();
    const QRectF degrees = m_degrees.chart->plotArea();
    const auto widen = [](Panel& panel, qreal left, qreal right) {
        QMargins margins = kMargins;
        margins.setLeft(margins.left() + static_cast<int>(std::lround(std::max<qreal>(left, 0))));
        margins.setRight(margins.right() + static_cast<int>(std::lround(std::max<qreal>(right, 0))));
        panel.chart->setMargins(margins);
    };
    widen(m_volts, degrees.left() - volts.left(), volts.right() - degrees.right());
    widen(m_degrees, volts.left() - degrees.left(), degrees.right() - volts.right());
    settle();
}

void TelemetryChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // After the views have their new sizes.
    QMetaObject::invokeMethod(this, &TelemetryChart::alignPlotAreas, Qt::QueuedConnection);
}

QRectF TelemetryChart::plotArea(bool volts) const
{
    const Panel& panel = volts ? m_volts : m_degrees;
    const QRectF inScene = panel.chart->plotArea();
    const QPoint inView = panel.view->mapFromScene(panel.chart->mapToScene(inScene.topLeft()));
    const QPoint topLeft = panel.view->mapTo(this, inView);
    return {QPointF(topLeft), inScene.size()};
}

}  // namespace orvella::chart
