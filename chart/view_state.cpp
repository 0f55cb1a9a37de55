/*
 * Keeps the time span in view and the data point a keyboard cursor stands on. keyCommand() turns a
 * key into a command, press() carries out zooms, pans and resets, and step() moves the cursor over
 * the lines passed to it. Zooms and pans go through setView(), which marks the view as zoomed, so
 * that setFull() leaves it alone until reset(). axisSpan() uses none of this state.
 */
#include "chart/view_state.h"

#include <algorithm>
#include <utility>

#include <Qt>

namespace orvella::chart {

std::optional<KeyCommand> keyCommand(int key)
{
    using Kind = KeyCommand::Kind;
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return KeyCommand{Kind::ZoomIn};
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return KeyCommand{Kind::ZoomOut};
    case Qt::Key_Left:
        return KeyCommand{Kind::PanLeft};
    case Qt::Key_Right:
        return KeyCommand{Kind::PanRight};
    case Qt::Key_Home:
    case Qt::Key_Escape:
    case Qt::Key_0:
        return KeyCommand{Kind::Reset};
    case Qt::Key_BracketLeft:
        // The first number steps between lines and the second between points, the reverse of the
        // order of step()'s parameters.
        return KeyCommand{Kind::Step, -1, 0};
    case Qt::Key_BracketRight:
        return KeyCommand{Kind::Step, 1, 0};
    case Qt::Key_Comma:
        return KeyCommand{Kind::Step, 0, -1};
    case Qt::Key_Period:
        return KeyCommand{Kind::Step, 0, 1};
    default:
        return std::nullopt;
    }
}

TimeSpan axisSpan(std::optional<TimeSpan> frames, std::optional<double> from, std::optional<double> to,
                  double now)
{
    TimeSpan span;
    if (!frames) {
        span = {now, now + 3600};
    } else if (frames->to - frames->from < 60) {
        const double middle = (frames->from + frames->to) / 2;
        span = {middle - 30, middle + 30};  // a lone frame, or a few: a minute around them
    } else {
        span = *frames;
    }
    // Two limits replace the span as they stand. One alone counts only where it leaves some width:
    // with frames from 100 to 400, a start of 200 gives 200 to 400, and a start of 500 is ignored.
    if (from && to) {
        span = {*from, *to};
    } else if (from && *from < span.to) {
        span.from = *from;
    } else if (to && *to > span.from) {
        span.to = *to;
    }
    return span;
}

void ViewState::setFull(TimeSpan full)
{
    m_full = full;
    if (!m_zoomed)
        m_view = m_full;
}

void ViewState::setView(TimeSpan span)
{
    const double fullWidth = std::max(m_full.to - m_full.from, kSmallestView);
    const double width = std::clamp(span.to - span.from, kSmallestView, fullWidth * kWidestView);
    // A width out of bounds is corrected evenly about the middle; the position is not held inside
    // the full span.
    const double middle = (span.from + span.to) / 2;
    m_view = {middle - width / 2, middle + width / 2};
    m_zoomed = true;
}

void ViewState::reset()
{
    m_zoomed = false;
    m_view = m_full;
}

void ViewState::zoom(double factor, double centre)
{
    // The centre keeps its relative place: a view of 0 to 100 with factor 0.5 about 25 becomes
    // 12.5 to 62.5, with 25 still a quarter in.
    setView({centre - (centre - m_view.from) * factor, centre + (m_view.to - centre) * factor});
}

void ViewState::pan(double fraction)
{
    const double shift = (m_view.to - m_view.from) * fraction;
    setView({m_view.from + shift, m_view.to + shift});
}

void ViewState::press(KeyCommand command)
{
    const double middle = (m_view.from + m_view.to) / 2;
    switch (command.kind) {
    case KeyCommand::Kind::ZoomIn:
        zoom(kKeyZoom, middle);
        break;
    case KeyCommand::Kind::ZoomOut:
        zoom(1 / kKeyZoom, middle);
        break;
    case KeyCommand::Kind::PanLeft:
        pan(-kPanStep);
        break;
    case KeyCommand::Kind::PanRight:
        pan(kPanStep);
        break;
    case KeyCommand::Kind::Reset:
        reset();
        break;
    case KeyCommand::Kind::Step:
        break;
    }
}

std::optional<ViewState::Point> ViewState::step(const Lines& lines, int points, int lineSteps)
{
    // The lines of all panels in order, those with points only.
    std::vector<std::pair<std::size_t, std::size_t>> order;
    for (std::size_t p = 0; p < lines.size(); ++p)
        for (std::size_t l = 0; l < lines[p].size(); ++l)
            if (!lines[p][l].empty())
                order.emplace_back(p, l);
    if (order.empty())
        return std::nullopt;
    const auto at = std::find(order.begin(), order.end(), std::pair{m_stepped.panel, m_stepped.line});
    const bool onLine = at != order.end();
    const auto count = static_cast<long>(order.size());
    long index = onLine ? static_cast<long>(at - order.begin()) : 0;
    double time = m_view.from;
    if (onLine) {
        const auto& line = lines[m_stepped.panel][m_stepped.line];
        // The line may be shorter than at the last step; a stored point past its end counts as its
        // last.
        time = line[std::min(m_stepped.point, line.size() - 1)].time;
    }
    // Adding count keeps the sum from going negative: with 3 lines, one step back from the first
    // gives (0 - 1 + 3) % 3 = 2, the last.
    index = (index + lineSteps % count + count) % count;
    const auto [panel, lineIndex] = order[static_cast<std::size_t>(index)];
    const std::span<const TelemetrySeries::Point> line = lines[panel][lineIndex];
    // The point at the same time on another line; else the next one.
    const auto near = std::lower_bound(line.begin(), line.end(), time,
                                       [](const TelemetrySeries::Point& p, double t) { return p.time < t; });
    auto point = static_cast<long>(near - line.begin());
    // On the same line the stored index moves and the clamp stops it at the ends; a first step
    // keeps the point found from the view's start.
    if (onLine && lineSteps == 0)
        point = static_cast<long>(m_stepped.point) + points;
    point = std::clamp<long>(point, 0, static_cast<long>(line.size()) - 1);
    m_stepped = {panel, lineIndex, static_cast<std::size_t>(point)};
    return m_stepped;
}

// Checking the panel is enough: step() starts afresh where the line is gone and clamps the point.
void ViewState::keepPointIn(std::size_t panels)
{
    if (m_stepped.panel >= panels)
        m_stepped = {};
}

}  // namespace orvella::chart
