/*
 * Builds the Qt panels of a chart and lines up their plot areas. panelsOf() names the panels as
 * pairs of satellite and quantity, buildPanel() turns one pair into an empty panel, and
 * alignPlotAreas() then needs the whole set, since it compares the panels of a column with each
 * other. It measures the labels as laid out, so its result holds only until labels or sizes
 * change.
 */
#include "chart/chart_panel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QLegend>
#include <QValueAxis>

namespace orvella::chart {
namespace {

// Free functions have no translation context of their own, so the strings are looked up under the
// chart's class.
QString tr(const char* text)
{
    return QCoreApplication::translate("orvella::chart::TelemetryChart", text);
}

QString fromUtf16(std::u16string_view text)
{
    // Both types hold one UTF-16 unit, so the units are copied with no decoding. The length is
    // passed because a view need not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString satelliteName(const std::string& satellite)
{
    return satellite.empty() ? QObject::tr("(no satellite)") : QString::fromStdString(satellite);
}

QString channelName(std::size_t channel)
{
    return fromUtf16(kChannels[channel].field->label).simplified();
}

QFont inChartFaces(QFont font)
{
    // Qt tries the families in this order; the size and weight of `font` stay.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    return font;
}

std::vector<std::pair<std::string, bool>> panelsOf(const ChartData& data)
{
    std::vector<std::pair<std::string, bool>> panels;
    for (const auto& [name, series] : data.satellites())
        if (series.sampleCount() > 0)
            for (const bool volts : {true, false}) {
                bool any = false;
                for (std::size_t c = 0; c < kChannelCount; ++c)
                    any = any || (kChannels[c].volts == volts && data.selection().channels[c]);
                if (any)
                    panels.emplace_back(name, volts);
            }
    if (panels.empty())
        panels.emplace_back(std::string(), true);  // empty axes, until frames come
    return panels;
}

ChartPanel buildPanel(const std::string& satellite, bool volts, QWidget* parent)
{
    ChartPanel panel;
    panel.satellite = satellite;
    panel.volts = volts;
    panel.chart = new QChart;
    // At the right, one name a line: "ORVE1 COMM Box Temp" five times fits no row.
    panel.chart->legend()->setAlignment(Qt::AlignRight);
    QFont legendFont = inChartFaces(panel.chart->legend()->font());
    legendFont.setPointSizeF(legendFont.pointSizeF() * 0.85);
    panel.chart->legend()->setFont(legendFont);
    panel.chart->setMargins(kPanelMargins);
    panel.chart->setTitle(satelliteName(satellite));
    QFont font = inChartFaces(panel.chart->titleFont());
    font.setBold(true);
    panel.chart->setTitleFont(font);
    panel.time = new QCategoryAxis;
    // Puts a label at its value on the axis, not in the middle of the category that ends there.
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
    // The chart has no owner until the view takes it here.
    panel.view = new QChartView(panel.chart, parent);
    panel.view->setRenderHint(QPainter::Antialiasing);
    panel.view->setFocusPolicy(Qt::NoFocus);
    panel.viewport = panel.view->viewport();
    // Without tracking, Qt sends mouse moves only while a button is held.
    panel.viewport->setMouseTracking(true);
    return panel;
}

void alignPlotAreas(std::vector<ChartPanel>& panels)
{
    // Makes Qt lay the charts out now. It would otherwise wait for the event loop, and plotArea()
    // would still give the old geometry.
    const auto settle = [&panels] {
        for (ChartPanel& panel : panels)
            if (QGraphicsLayout* chartLayout = panel.chart->layout()) {
                chartLayout->invalidate();
                chartLayout->activate();
            }
        QCoreApplication::sendPostedEvents();
    };
    // Undoes the widening of an earlier call. Panels already lined up would show no differences,
    // and the margins set below would then drop the widening that aligned them.
    for (ChartPanel& panel : panels)
        panel.chart->setMargins(kPanelMargins);
    settle();
    for (const bool volts : {true, false}) {
        // The span that fits every panel of the column runs from the rightmost left edge to the
        // leftmost right edge; the infinities give way to the first panel.
        qreal left = -std::numeric_limits<qreal>::infinity();
        qreal right = std::numeric_limits<qreal>::infinity();
        for (const ChartPanel& panel : panels)
            if (panel.volts == volts) {
                left = std::max(left, panel.chart->plotArea().left());
                right = std::min(right, panel.chart->plotArea().right());
            }
        for (ChartPanel& panel : panels)
            if (panel.volts == volts) {
                QMargins margins = kPanelMargins;
                const QRectF area = panel.chart->plotArea();
                // With left edges at 52 and 60, `left` is 60: the first panel's margin grows by 8,
                // from 8 to 16, and the second keeps its 8.
                margins.setLeft(margins.left() +
                                static_cast<int>(std::lround(std::max<qreal>(left - area.left(), 0))));
                margins.setRight(margins.right() +
                                 static_cast<int>(std::lround(std::max<qreal>(area.right() - right, 0))));
                panel.chart->setMargins(margins);
            }
    }
    // The new margins move the plot areas only once the charts are laid out again.
    settle();
}

}  // namespace orvella::chart
