#pragma once

#include <array>

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "telemetry_series.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QValueAxis;

namespace orvella::chart {

// Two panels over one UTC time axis: the volts above, the temperatures below, each with
// labelled axes and a legend; one line per channel, with gaps where frames had no value.
class TelemetryChart : public QWidget {
    Q_OBJECT
public:
    explicit TelemetryChart(const QString& title, QWidget* parent = nullptr);

    // Shows the series as they stand now.
    void plot(const TelemetrySeries& series);
    // The chart as a picture of the widget's size, laid out and aligned as it would be shown;
    // the widget itself need not be shown.
    [[nodiscard]] QImage picture();

    // Each channel's colour, and where the two plot areas lie in this widget: for checks.
    [[nodiscard]] static QColor channelColour(std::size_t channel);
    [[nodiscard]] QRectF plotArea(bool volts) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void alignPlotAreas();
    struct Panel {
        QChart* chart = nullptr;
        QChartView* view = nullptr;
        QDateTimeAxis* time = nullptr;
        QValueAxis* values = nullptr;
    };
    Panel makePanel(const QString& title, const QString& valueTitle, bool showTimeLabels);
    void fill(Panel& panel, const TelemetrySeries& series, bool volts);

    Panel m_volts;
    Panel m_degrees;
};

}  // namespace orvella::chart
