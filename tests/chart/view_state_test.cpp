// The chart window's view without a widget: zoom, pan, reset and the keys on the time axis,
// and the point that the keys step through. The figures are worked out by hand from the rules
// the README gives (a notch or key narrows the view around a time that stays put, a tenth of
// the view per arrow key, at least a second and at most 10^4 times the data's span).
#include "chart/view_state.h"

#include <Qt>

#include <gtest/gtest.h>

namespace orvella::chart {
namespace {

// The data's span: 600 s.
constexpr TimeSpan kFull{1000, 1600};

// The ends are compared one by one, so a view of the right width in the wrong place fails too.
// Near 1.3e9, as for kNow below, neighbouring doubles lie about 2.4e-7 apart, so there the
// tolerance asks for exact equality.
void expectSpan(TimeSpan span, TimeSpan expected)
{
    EXPECT_NEAR(span.from, expected.from, 1e-9);
    EXPECT_NEAR(span.to, expected.to, 1e-9);
}

// Each end should land at centre + (end - centre) * factor: for 0.5 at 1100, 1100 - 100 * 0.5 =
// 1050 and 1100 + 500 * 0.5 = 1350. When the width then breaks a limit, the limit's width is laid
// around the middle of that result, not around the centre: 1e-4 asks for 1099.99 to 1100.05, whose
// middle is 1100.02.
TEST(ViewState, ZoomAtAPoint)
{
    const struct {
        const char* name;
        TimeSpan full;
        double factor;
        double centre;
        TimeSpan view;
    } rows[] = {
        {"in by half at 1100: 1100 stays a sixth from the left", kFull, 0.5, 1100, {1050, 1350}},
        {"out by two at the right edge", kFull, 2, 1600, {400, 1600}},
        {"out by two at a time before the view", kFull, 2, 900, {1100, 2300}},
        {"in past a second: a second around the middle of the span asked",
         kFull,
         1e-4,
         1100,
         {1100.02 - 0.5, 1100.02 + 0.5}},
        {"out past 10^4 times the data's span: 6,000,000 s around the middle",
         kFull,
         1e5,
         1300,
         {1300 - 3e6, 1300 + 3e6}},
        {"data narrower than a second: at most 10^4 s, as for a second",
         {1000, 1000.5},
         1e5,
         1000,
         {26000 - 5e3, 26000 + 5e3}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ViewState state;
        // The view starts as exactly the data's span, even one under a second. The last row needs
        // this: 0.5 s times 1e5 gives 1000 to 51000, whose middle is 26000, before the width is
        // cut to 10^4 s.
        state.setFull(row.full);
        state.zoom(row.factor, row.centre);
        expectSpan(state.view(), row.view);
        // Zooming must leave the data's span alone, since the widest view allowed and a later
        // reset are both taken from it.
        expectSpan(state.full(), row.full);
    }
}

// A pan moves both ends by fraction times the view's own width, not the data's: a tenth of 300 s
// is 30 s. The data's edges do not stop it, so the width stays the same.
TEST(ViewState, PanAtTheEdges)
{
    const struct {
        const char* name;
        TimeSpan view;
        double fraction;
        TimeSpan after;
    } rows[] = {
        {"the whole span, a tenth left: past the data's start, as wide", kFull, -0.1, {940, 1540}},
        {"at the data's end, a tenth right: past it", {1300, 1600}, 0.1, {1330, 1630}},
        {"far past the end, on", {5000, 5300}, 0.1, {5030, 5330}},
        {"a whole width back", {1300, 1600}, -1, {1000, 1300}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ViewState state;
        state.setFull(kFull);
        state.setView(row.view);
        state.pan(row.fraction);
        expectSpan(state.view(), row.after);
    }
}

TEST(ViewState, ResetAndNewData)
{
    ViewState state;
    state.setFull(kFull);
    expectSpan(state.view(), kFull);
    // A zoomed or panned view stays while the data grows; after a reset the view follows it.
    state.zoom(0.5, 1300);
    state.pan(0.1);
    // The zoom gives 1150 to 1450, then a tenth of those 300 s moves it on by 30 s.
    expectSpan(state.view(), {1180, 1480});
    state.setFull({1000, 2000});
    expectSpan(state.view(), {1180, 1480});
    state.reset();
    // The reset goes to the span given while the view was zoomed, so setFull has to store a new
    // span even when the view does not follow it.
    expectSpan(state.view(), {1000, 2000});
    state.setFull({1000, 2400});
    expectSpan(state.view(), {1000, 2400});
}

TEST(ViewState, TheKeys)
{
    const struct {
        const char* name;
        int key;
        std::optional<KeyCommand::Kind> kind;  // none: a key the chart does not take
        TimeSpan view;                         // after the key, from {1100, 1300}
        // Only the Step rows give these; for the other commands both counts must be 0.
        int points = 0, lines = 0;
    } rows[] = {
        {"+ halves the view around its middle", Qt::Key_Plus, KeyCommand::Kind::ZoomIn, {1150, 1250}},
        {"= as +, unshifted", Qt::Key_Equal, KeyCommand::Kind::ZoomIn, {1150, 1250}},
        {"- doubles it", Qt::Key_Minus, KeyCommand::Kind::ZoomOut, {1000, 1400}},
        {"_ as -, shifted", Qt::Key_Underscore, KeyCommand::Kind::ZoomOut, {1000, 1400}},
        {"left: a tenth earlier", Qt::Key_Left, KeyCommand::Kind::PanLeft, {1080, 1280}},
        {"right: a tenth later", Qt::Key_Right, KeyCommand::Kind::PanRight, {1120, 1320}},
        {"Home resets", Qt::Key_Home, KeyCommand::Kind::Reset, kFull},
        {"Escape resets", Qt::Key_Escape, KeyCommand::Kind::Reset, kFull},
        {"0 resets", Qt::Key_0, KeyCommand::Kind::Reset, kFull},
        {"[ steps back", Qt::Key_BracketLeft, KeyCommand::Kind::Step, {1100, 1300}, -1, 0},
        {"] steps on", Qt::Key_BracketRight, KeyCommand::Kind::Step, {1100, 1300}, 1, 0},
        {", steps to the line before", Qt::Key_Comma, KeyCommand::Kind::Step, {1100, 1300}, 0, -1},
        {". steps to the next line", Qt::Key_Period, KeyCommand::Kind::Step, {1100, 1300}, 0, 1},
        {"up is not the chart's", Qt::Key_Up, std::nullopt, {1100, 1300}},
        {"1 is not", Qt::Key_1, std::nullopt, {1100, 1300}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ViewState state;
        state.setFull(kFull);
        // This view differs from the data's span, so a reset shows. Its middle is 1200 and its
        // width 200 s, which makes an arrow key's move 20 s.
        state.setView({1100, 1300});
        const auto command = keyCommand(row.key);
        // Stops the row on a mismatch, because the block below reads row.kind whenever there is a
        // command.
        ASSERT_EQ(command.has_value(), row.kind.has_value());
        if (command) {
            EXPECT_EQ(command->kind, *row.kind);
            EXPECT_EQ(command->points, row.points);
            EXPECT_EQ(command->lines, row.lines);
            // A Step leaves the view as it was: press gets no lines to step through, and the
            // counts are meant for step.
            state.press(*command);
        }
        expectSpan(state.view(), row.view);
    }
}

// A point is panel, line and index. A step in points stays on its line and stops at the ends; a
// step in lines goes round across the panels, skips empty lines, and lands on the first point at
// or after the old point's time, or on the last point if there is none.
TEST(ViewState, StepsThroughThePointsAndLines)
{
    // Panel 0: two lines at 10, 20 and 30 s; panel 1: an empty line, then one at 15 and 25 s.
    const std::vector<TelemetrySeries::Point> first{{10, 1}, {20, 2}, {30, 3}};
    const std::vector<TelemetrySeries::Point> second{{10, 5}, {20, 6}, {30, 7}};
    // These times fall between those of the other lines, so a change of line has to search by time
    // and cannot keep the index.
    const std::vector<TelemetrySeries::Point> third{{15, 8}, {25, 9}};
    // Three lines have points, {0, 0}, {0, 1} and {1, 1}, so line steps count modulo three: four
    // back from {0, 0} is one back, to {1, 1}. There, time 20 finds the point at 25, index 1.
    const ViewState::Lines lines{{first, second}, {{}, third}};
    using Point = ViewState::Point;
    const struct {
        const char* name;
        std::optional<Point> from;  // none: as the chart starts
        int points, lineSteps;
        Point to;
    } rows[] = {
        {"as it starts, . goes from the first line's first point", std::nullopt, 1, 0, {0, 0, 1}},
        {", before the first point stays on it", Point{0, 0, 0}, -1, 0, {0, 0, 0}},
        {". past the last point stays on it", Point{0, 0, 2}, 1, 0, {0, 0, 2}},
        {". past the last of the last line stays on it", Point{1, 1, 1}, 1, 0, {1, 1, 1}},
        {"] goes to the next line at the same time", Point{0, 0, 1}, 0, 1, {0, 1, 1}},
        {"] to another panel, the first point at or after the time", Point{0, 1, 0}, 0, 1, {1, 1, 0}},
        {"] from the last line goes round to the first", Point{1, 1, 0}, 0, 1, {0, 0, 1}},
        {"[ from the first line goes round to the last, past its end", Point{0, 0, 2}, 0, -1, {1, 1, 1}},
        {"] three lines on is round to the same line", Point{0, 0, 1}, 0, 3, {0, 0, 1}},
        {"from a point on an empty line, the first line at the view's start",
         Point{1, 0, 0},
         -1,
         0,
         {0, 0, 1}},
        {"[ four lines back is round to the line before", Point{0, 0, 1}, 0, -4, {1, 1, 1}},
        {"from past a line's end (fewer points after a redraw), back from there",
         Point{0, 0, 7},
         -1,
         0,
         {0, 0, 2}},
        {"from past a line's end, ] at its last point's time", Point{0, 0, 7}, 0, 1, {0, 1, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ViewState state;
        state.setFull({0, 100});
        // The start matters to the row that begins on an empty line: the first point at or after
        // 18 is the one at 20, index 1, and the step of -1 is not applied on top of it.
        state.setView({18, 40});
        if (row.from)
            state.pointAt(*row.from);
        const auto stepped = state.step(lines, row.points, row.lineSteps);
        ASSERT_TRUE(stepped);
        EXPECT_EQ(*stepped, row.to);
        // The step must also be remembered, as the next one starts from there.
        EXPECT_EQ(state.stepped(), row.to);
    }
}

// A refused step must not move the stored point, whether the panels hold only empty lines or there
// are no panels to go round at all.
TEST(ViewState, NoStepWithoutPoints)
{
    using Point = ViewState::Point;
    // No line with a point: no step, and the point stays.
    ViewState state;
    state.pointAt({1, 1, 1});
    ViewState::Lines empty(2);
    empty[0].resize(2);
    empty[1].resize(1);
    EXPECT_FALSE(state.step(empty, 1, 0));
    EXPECT_FALSE(state.step({}, 0, 1));
    // The parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(state.stepped(), (Point{1, 1, 1}));
    // Fewer panels after a redraw: a point on one gone starts again, one on a panel left stays.
    state.keepPointIn(2);
    EXPECT_EQ(state.stepped(), (Point{1, 1, 1}));
    // Panel 1 is out of range once a single panel is left. Only the panel count is passed here; a
    // line or index that no longer exists is dealt with by step, as the rows above show.
    state.keepPointIn(1);
    EXPECT_EQ(state.stepped(), Point{});
}

// Both limits given are taken as they are, with or without frames. One alone replaces that end of
// the frames' span, unless nothing would be left, as with 1600 to 1600. Without limits, a span
// under 60 s becomes a minute around its middle: 1000 to 1059 has its middle at 1029.5, giving
// 999.5 to 1059.5.
TEST(ViewState, TheAxisSpan)
{
    // The current time is passed in as an argument, so the row without frames does not depend on
    // the clock.
    constexpr double kNow = 1296086400;
    const struct {
        const char* name;
        std::optional<TimeSpan> frames;
        std::optional<double> from, to;
        TimeSpan span;
    } rows[] = {
        {"no frame yet: the hour from now", std::nullopt, std::nullopt, std::nullopt, {kNow, kNow + 3600}},
        {"frames 59 s apart: the minute around them",
         TimeSpan{1000, 1059},
         std::nullopt,
         std::nullopt,
         {999.5, 1059.5}},
        {"a lone frame: the minute around it", TimeSpan{1000, 1000}, std::nullopt, std::nullopt, {970, 1030}},
        {"frames 60 s apart: their span", TimeSpan{1000, 1060}, std::nullopt, std::nullopt, {1000, 1060}},
        {"--from and --to: the axis", kFull, 500.0, 700.0, {500, 700}},
        {"--from and --to, no frames", std::nullopt, 500.0, 700.0, {500, 700}},
        {"--from alone: from there", kFull, 900.0, std::nullopt, {900, 1600}},
        {"--from alone, at the end: the frames' span", kFull, 1600.0, std::nullopt, kFull},
        {"--to alone: to there", kFull, std::nullopt, 2000.0, {1000, 2000}},
        {"--to alone, at the start: the frames' span", kFull, std::nullopt, 1000.0, kFull},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        expectSpan(axisSpan(row.frames, row.from, row.to, kNow), row.span);
    }
}

}  // namespace
}  // namespace orvella::chart
