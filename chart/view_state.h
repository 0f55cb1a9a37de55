#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "chart/telemetry_series.h"

namespace orvella::chart {

// What a key of the chart's window asks for: a change of the view, or a step of the stepped
// point, `points` along its line or `lines` to another line.
struct KeyCommand {
    enum class Kind { ZoomIn, ZoomOut, PanLeft, PanRight, Reset, Step };
    Kind kind = Kind::Reset;
    int points = 0;
    int lines = 0;
};
// The command of a key (a Qt::Key): + and = zoom in, - and _ zoom out, the left and right arrows
// pan, Home, Escape and 0 reset, [ and ] step along a line, , and . between lines (and so
// through the satellites' rows). nullopt for any other key.
[[nodiscard]] std::optional<KeyCommand> keyCommand(int key);

// The span of the time axis: the bulk of the frames (`frames`; nullopt while there is none,
// which gives the hour from `now`), a minute around them where they are closer together. A
// range asked for is the axis, so that what has no frames in it shows as such: `from` and `to`
// both, or either one where it leaves the axis a width.
[[nodiscard]] TimeSpan axisSpan(std::optional<TimeSpan> frames, std::optional<double> from,
                                std::optional<double> to, double now);

// The time axis of the chart's window apart from its widgets: the span the data gives, the
// span shown, and the point that the keyboard steps through. Plain data in and out; the
// window draws what it says.
class ViewState {
public:
    static constexpr double kSmallestView = 1.0;  // seconds
    static constexpr double kWidestView = 1e4;    // times the data's span
    static constexpr double kKeyZoom = 0.5;       // the view's width per + (and 1 / it per -)
    static constexpr double kWheelStep = 0.8;     // the view's width per notch of the wheel
    static constexpr double kPanStep = 0.1;       // of the view's width, per arrow key

    // A point of a line of a panel, by their indices.
    struct Point {
        std::size_t panel = 0, line = 0, point = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };
    // The points of each line drawn, in time order, panel by panel.
    using Lines = std::vector<std::vector<std::span<const TelemetrySeries::Point>>>;

    [[nodiscard]] TimeSpan view() const { return m_view; }
    [[nodiscard]] TimeSpan full() const { return m_full; }

    // The span the data gives; the view is it, unless zoomed.
    void setFull(TimeSpan full);
    // Shows `span` around its middle, its width kept from kSmallestView to kWidestView times
    // the data's span (at least kSmallestView); the view stays zoomed until reset().
    void setView(TimeSpan span);
    void reset();
    // Narrows (factor < 1) or widens the view around `centre`, which stays where it is on the
    // axis; shifts it by `fraction` of its width.
    void zoom(double factor, double centre);
    void pan(double fraction);
    // A key's change of the view: zooms around the view's middle, pans or resets. A step does
    // nothing here (see step()).
    void press(KeyCommand command);

    // The stepped point: the one last hovered or stepped to (at first the first line's first).
    [[nodiscard]] Point stepped() const { return m_stepped; }
    void pointAt(Point point) { m_stepped = point; }
    // From the stepped point `points` along its line, stopping at its ends; or `lines` round the
    // lines with points of every panel, to the first point at or after the stepped point's
    // time. Where the stepped point is on no line with points, the step starts at the first such
    // line, at the view's start. nullopt, and the point stays, where no line has a point.
    std::optional<Point> step(const Lines& lines, int points, int lineSteps);
    // The panels were built anew, or `panels` remain: a point on a panel gone starts again.
    void forgetPoint() { m_stepped = {}; }
    void keepPointIn(std::size_t panels);

private:
    TimeSpan m_full{0, 3600};
    TimeSpan m_view{0, 3600};
    bool m_zoomed = false;
    Point m_stepped;
};

}  // namespace orvella::chart
