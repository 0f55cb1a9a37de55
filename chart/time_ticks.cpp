#include "chart/time_ticks.h"

#include <array>
#include <chrono>
#include <cmath>
#include <set>

#include <QDateTime>
#include <QLocale>

namespace orvella::chart {
namespace {

using namespace std::chrono;

constexpr double kMinute = 60;
constexpr double kHour = 3600;
constexpr double kDay = 86400;

// The steps below a month, in seconds: each divides a day or is a whole number of days.
constexpr std::array<double, 19> kFixedSteps{
    1,       2,           5,           10,           15,           30,
    kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
    kHour,   2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
    2 * kDay};
// Then months and years, in months.
constexpr std::array<int, 10> kMonthSteps{1, 2, 3, 6, 12, 24, 60, 120, 240, 600};

QString format(double time, const char* pattern)
{
    const QDateTime at =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(time * 1000)), Qt::UTC);
    return QLocale::c().toString(at, QLatin1StringView(pattern));
}

struct Step {
    double seconds = 0;  // a fixed step, else 0
    int months = 0;
};

Step stepFor(TimeSpan span, int most)
{
    const double width = std::max(span.to - span.from, 1e-3);
    for (const double step : kFixedSteps)
        if (width / step <= most)
            return {step, 0};
    for (const int months : kMonthSteps)
        if (width / (months * 30.44 * kDay) <= most)
            return {0, months};
    return {0, kMonthSteps.back()};
}

}  // namespace

std::vector<TimeTick> timeTicks(TimeSpan span, int most)
{
    most = std::max(most, 2);
    std::vector<TimeTick> ticks;
    std::set<QString> labels;
    const auto put = [&](double time, QString label) {
        if (time >= span.from && time <= span.to && labels.insert(label).second)
            ticks.push_back({time, std::move(label)});
    };
    const Step step = stepFor(span, most);
    if (step.seconds > 0) {
        for (double t = std::ceil(span.from / step.seconds) * step.seconds; t <= span.to; t += step.seconds) {
            const bool midnight = std::fmod(t, kDay) == 0;
            if (step.seconds >= kDay || midnight)
                put(t, format(t, format(t, "MM-dd") == QLatin1StringView("01-01") ? "yyyy" : "d MMM"));
            else
                put(t, format(t, step.seconds < kMinute ? "hh:mm:ss" : "hh:mm"));
        }
        return ticks;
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
        put(t, format(t, step.months >= 12 ? "yyyy" : "MMM yyyy"));
    }
    return ticks;
}

QString tickContext(TimeSpan span, int most)
{
    const Step step = stepFor(span, std::max(most, 2));
    if (step.seconds == 0)
        return {};
    // Times of one day: that date. Across a midnight its tick shows the day: the year will do.
    const bool oneDay = std::floor(span.from / kDay) == std::floor(span.to / kDay);
    return format(span.from, step.seconds < kDay && oneDay ? "yyyy-MM-dd" : "yyyy");
}

}  // namespace orvella::chart
