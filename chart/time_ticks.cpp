#include "chart/time_ticks.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>

#include <QDateTime>
#include <QLocale>

namespace orvella::chart {
namespace {

using namespace std::chrono;

constexpr double kMinute = 60;
constexpr double kHour = 3600;
constexpr double kDay = 86400;
constexpr double kWeek = 7 * kDay;
constexpr double kMonday = 4 * kDay;  // 1970-01-05, the first Monday after the epoch

// A step: a fixed number of seconds, or of months.
struct Step {
    double seconds = 0;
    int months = 0;
};

// The steps, finest first: below a day each divides a day, so that every midnight has a tick.
constexpr std::array<Step, 33> kSteps{{
    {1, 0},
    {2, 0},
    {5, 0},
    {10, 0},
    {15, 0},
    {30, 0},
    {kMinute, 0},
    {2 * kMinute, 0},
    {5 * kMinute, 0},
    {10 * kMinute, 0},
    {15 * kMinute, 0},
    {30 * kMinute, 0},
    {kHour, 0},
    {2 * kHour, 0},
    {3 * kHour, 0},
    {6 * kHour, 0},
    {12 * kHour, 0},
    {kDay, 0},
    {2 * kDay, 0},
    {kWeek, 0},
    {2 * kWeek, 0},
    {0, 1},
    {0, 2},
    {0, 3},
    {0, 6},
    {0, 12},
    {0, 24},
    {0, 60},
    {0, 120},
    {0, 240},
    {0, 600},
    {0, 1200},
    {0, 2400},
}};

QString format(double time, const char* pattern)
{
    const QDateTime at =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(time * 1000)), Qt::UTC);
    return QLocale::c().toString(at, QLatin1StringView(pattern));
}

// The tick times of `step` in `span`, or nothing where there would be more than `most`.
std::optional<std::vector<double>> tickTimes(TimeSpan span, Step step, double most)
{
    const double width = span.to - span.from;
    const double average = step.seconds > 0 ? step.seconds : step.months * 30.44 * kDay;
    if (width / average > most)
        return std::nullopt;
    std::vector<double> times;
    if (step.seconds > 0) {
        const double offset = step.seconds >= kWeek ? kMonday : 0;
        for (double t = offset + std::ceil((span.from - offset) / step.seconds) * step.seconds; t <= span.to;
             t += step.seconds)
            times.push_back(t);
        return times;
    }
    // Months: from the first of the month at or after the start, on multiples of the step.
    const auto start = floor<days>(sys_seconds(seconds(static_cast<std::int64_t>(std::floor(span.from)))));
    year_month month = year_month_day(start).year() / year_month_day(start).month();
    for (int guard = 0; guard < 100000; ++guard, month += months(1)) {
        const int index =
            static_cast<int>(month.year()) * 12 + static_cast<int>(static_cast<unsigned>(month.month())) - 1;
        if (index % step.months != 0)
            continue;
        const double t = static_cast<double>(sys_seconds(sys_days(month / 1)).time_since_epoch().count());
        if (t > span.to)
            break;
        if (t >= span.from)
            times.push_back(t);
    }
    return times;
}

// A tick's label, shortened where the tick before it (if any) gives the rest: the minute of a
// second's tick, the month of a day's, the year of a month's.
QString labelOf(double t, Step step, std::optional<double> before)
{
    const auto changed = [&](const char* unit) {
        return !before || format(*before, unit) != format(t, unit);
    };
    if (step.months > 0)
        return format(t, step.months >= 12                            ? "yyyy"
                         : changed("yyyy") || format(t, "MM") == "01" ? "MMM yyyy"
                                                                      : "MMM");
    if (format(t, "MM-dd hh:mm:ss") == QLatin1StringView("01-01 00:00:00"))
        return format(t, "yyyy");
    if (step.seconds >= kDay)
        return format(t, changed("yyyy-MM") ? "d MMM" : "d");
    if (std::fmod(t, kDay) == 0)
        return format(t, "d MMM");
    if (step.seconds < kMinute && !changed("yyyy-MM-dd hh:mm"))
        return format(t, ":ss");
    const QString time = format(t, step.seconds < kMinute ? "hh:mm:ss" : "hh:mm");
    return before ? time : time + QStringLiteral("<br>") + format(t, "d MMM");
}

double widthOf(const QString& label, const TickRoom& room)
{
    double widest = 0;
    for (const QString& line : label.split(QStringLiteral("<br>")))
        widest = std::max(widest, room.textWidth(line));
    return widest;
}

// The ticks of `times`, the first label with its date, those that reach beyond the room left
// out; whether all labels keep their gap. A label that repeats one before it (a day of another
// month) is told apart by zero-width spaces, as the axis keys its ticks by their labels.
bool fit(TimeSpan span, Step step, const std::vector<double>& times, const TickRoom& room,
         std::vector<TimeTick>& ticks)
{
    ticks.clear();
    std::set<QString> labels;
    bool fits = true;
    double lastRight = -1e300;
    for (const double t : times) {
        QString label = labelOf(t, step, ticks.empty() ? std::nullopt : std::optional(ticks.back().time));
        const double half = widthOf(label, room) / 2;
        const double x = (t - span.from) / (span.to - span.from) * room.width;
        if (x - half < -room.left || x + half > room.width + room.right)
            continue;
        while (!labels.insert(label).second)
            label += QChar(0x200B);
        fits = fits && x - half - lastRight >= room.gap;
        lastRight = x + half;
        ticks.push_back({t, std::move(label)});
    }
    return fits;
}

}  // namespace

TimeAxis timeAxis(TimeSpan span, const TickRoom& room)
{
    span.to = std::max(span.to, span.from + 1e-3);
    const double narrowest = std::max(room.textWidth(QStringLiteral("00")), 1.0);
    const double most = std::max(room.width / (narrowest + room.gap), 2.0) + 1;
    TimeAxis axis;
    std::vector<TimeTick> ticks;
    Step chosen = kSteps.back();
    for (const Step step : kSteps) {
        const auto times = tickTimes(span, step, most);
        if (!times)
            continue;
        const bool fits = fit(span, step, *times, room, ticks);
        if (!ticks.empty()) {
            axis.ticks = ticks;
            chosen = step;
        }
        if (fits && !ticks.empty())
            break;
    }
    if (chosen.months == 0 && !axis.ticks.empty())
        axis.context = format(axis.ticks.front().time, "yyyy");
    return axis;
}

}  // namespace orvella::chart
