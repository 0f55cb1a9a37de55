#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "chart/chart_data.h"
#include "chart/chart_panel.h"
#include "chart/view_state.h"

class QLabel;
class QPushButton;
class QRubberBand;

namespace orvella::chart {

// A row of two panels per satellite, the volts and the temperatures, over one time axis:
// each satellite on its own, so that any number of them stay apart and each keeps its colours
// per quantity. In the window the time axis zooms (a dragged band, the wheel, + and -), pans
// (a drag with the middle or right button or with Shift, the arrow keys) and resets (Home,
// Escape, 0 or the button); hovering a point, or stepping with , and . (and [ ] between
// lines), shows its time, satellite, quantity, value and unit below. The view's rules are
// ViewState's, the panels are built by chart_panel and drawn by panel_drawing.
class TelemetryChart : public QWidget {
    Q_OBJECT
public:
    explicit TelemetryChart(const QString& title, ChartStyle style = {}, QWidget* parent = nullptr);

    // Shows the data as it stands now (it must live until the next call); a zoomed view stays.
    void plot(const ChartData& chartData);
    // The chart as a picture of the widget's size, laid out and aligned as it would be shown;
    // the widget itself need not be shown. Without the window's readout line.
    [[nodiscard]] QImage picture();
    // The height a picture needs for its rows of panels to stay readable.
    [[nodiscard]] int neededHeight() const;

    // The time span shown, and the one the data gives (without its stray frames).
    [[nodiscard]] TimeSpan view() const { return m_state.view(); }
    [[nodiscard]] TimeSpan fullSpan() const { return m_state.full(); }
    void setView(TimeSpan span);
    void resetView();
    // Narrows (factor < 1) or widens the view around `centre`; shifts it by `fraction` of its width.
    void zoom(double factor, double centre);
    void pan(double fraction);

    // For checks: each channel's colour; the panels, their plot areas in this widget, the
    // legend's names, a point's place in this widget, the readout and the note above.
    [[nodiscard]] static QColor channelColour(std::size_t channel);
    [[nodiscard]] std::size_t panelCount() const { return m_panels.size(); }
    [[nodiscard]] QRectF plotArea(std::size_t panel) const;
    [[nodiscard]] QWidget* panelView(std::size_t panel) const;
    [[nodiscard]] QStringList legendNames(std::size_t panel) const;
    [[nodiscard]] QPoint placeOf(std::size_t panel, double time, double value) const;
    [[nodiscard]] QString readout() const;
    [[nodiscard]] QString note() const;
    // How many bands and marks of each colour a panel draws.
    using Marks = PanelMarks;
    [[nodiscard]] Marks marksOf(std::size_t panel) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The handlers' work; what they throw (only std::bad_alloc) stops there.
    void handleKey(QKeyEvent* event);
    bool filterPanelEvent(QObject* watched, QEvent* event);
    void rebuildPanels();
    void applyView();
    void alignPlotAreas();
    void showReadout(ViewState::Point point);
    void hoverAt(std::size_t panel, QPoint inView);
    void stepCursor(int points, int lines);
    [[nodiscard]] double timeAt(const ChartPanel& panel, QPoint inView) const;
    [[nodiscard]] std::optional<std::size_t> panelOf(QObject* viewport) const;

    ChartStyle m_style;
    const ChartData* m_data = nullptr;
    std::vector<ChartPanel> m_panels;
    QWidget* m_grid = nullptr;
    QLabel* m_note = nullptr;
    QWidget* m_bar = nullptr;
    QLabel* m_readout = nullptr;
    QPushButton* m_reset = nullptr;
    QRubberBand* m_band = nullptr;
    ViewState m_state;
    std::uint64_t m_outside = 0;
    // A drag: where it began, in the viewport, and with which intent.
    enum class Drag { None, Band, Pan };
    Drag m_drag = Drag::None;
    QPoint m_dragFrom;
    TimeSpan m_dragView;
    std::size_t m_dragPanel = 0;
};

}  // namespace orvella::chart
