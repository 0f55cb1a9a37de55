#include <cstdint>

#include "records/line_report.h"

namespace orvella::records {

namespace {

using namespace std::chrono;

constexpr std::size_t fieldIndex(Reading reading)
{
    std::size_t i = 0;
    while (kFields[i].reading != reading)
        ++i;
    return i;
}
constexpr std::size_t kWeek = fieldIndex(Reading::GpsWeek);
constexpr std::size_t kSeconds = fieldIndex(Reading::GpsSeconds);
constexpr std::int64_t kSecondsPerWeek = 604800;

// Nanoseconds of a plain decimal ("-12.5", "0"); nullopt past 12 whole digits, which no time
// that was set has (its rounded seconds fit 32 bits).
std::optional<std::int64_t> decimalNanoseconds(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    std::int64_t whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (i == 12 || text[i] < '0' || text[i] > '9')
            return std::nullopt;
        whole = whole * 10 + (text[i] - '0');
    }
    std::int64_t fraction = 0;
    int digits = 0;
    bool half = false, beyondHalf = false;
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        const int digit = text[j] - '0';
        if (digit < 0 || digit > 9)
            return std::nullopt;
        if (digits < 9) {
            fraction = fraction * 10 + digit;
            ++digits;
        } else if (digits == 9) {
            half = digit >= 5;
            beyondHalf = digit > 5;
            ++digits;
        } else if (digit != 0) {
            beyondHalf = beyondHalf || half;
        }
    }
    for (; digits < 9; ++digits)
        fraction *= 10;
    // Halves to even, as the window rounds its seconds.
    if (beyondHalf || (half && fraction % 2 != 0))
        ++fraction;
    const std::int64_t magnitude = whole * 1'000'000'000 + fraction;
    return negative ? -magnitude : magnitude;
}

}  // namespace

GpsTimePoint<nanoseconds> LineRecord::exactInstant() const
{
    const GpsTimePoint<nanoseconds> rounded{instant};
    const auto seconds = decimalNanoseconds(decimals[kSeconds].view());
    if (!seconds)
        return rounded;
    // |week| <= 3550: the week's seconds and those of the text stay far inside 64 bits.
    const std::int64_t week = values()[kWeek].integer;
    return GpsTimePoint<nanoseconds>{std::chrono::seconds{week * kSecondsPerWeek} + nanoseconds{*seconds}};
}

}  // namespace orvella::records
