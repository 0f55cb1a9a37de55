#include "timescale/leap_seconds.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace orvella::timescale {

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr UtcInstant kGpsEpochUtc{kGpsEpoch.time_since_epoch()};
// leap-seconds.list counts seconds from 1900-01-01 (NTP), and gives TAI − UTC; GPS time was
// set equal to UTC at its epoch, when TAI − UTC was 19 s.
constexpr seconds kNtpToUnix = sys_days{1970y / January / 1} - sys_days{1900y / January / 1};
static_assert(kNtpToUnix == 2208988800s);
constexpr seconds kTaiMinusGps{19};

struct Step {
    sys_days utc;
    int offset;  // GPS − UTC from that day on
};
constexpr std::array<Step, 18> kBuiltIn{{
    {1981y / July / 1, 1},
    {1982y / July / 1, 2},
    {1983y / July / 1, 3},
    {1985y / July / 1, 4},
    {1988y / January / 1, 5},
    {1990y / January / 1, 6},
    {1991y / January / 1, 7},
    {1992y / July / 1, 8},
    {1993y / July / 1, 9},
    {1994y / July / 1, 10},
    {1996y / January / 1, 11},
    {1997y / July / 1, 12},
    {1999y / January / 1, 13},
    {2006y / January / 1, 14},
    {2009y / January / 1, 15},
    {2012y / July / 1, 16},
    {2015y / July / 1, 17},
    {2017y / January / 1, 18},
}};

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// One "NTP-SECONDS TAI-MINUS-UTC [# comment]" line.
template <class T>
bool readNumber(std::string_view& text, T& value)
{
    text = trimmed(text);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return text.empty() || text.front() == ' ' || text.front() == '\t' || text.front() == '#';
}

}  // namespace

LeapSeconds LeapSeconds::builtIn()
{
    std::vector<Entry> entries{{kGpsEpochUtc, 0s}};
    for (const Step& step : kBuiltIn)
        entries.push_back({UtcClock::from_sys(sys_seconds{step.utc}), seconds{step.offset}});
    return LeapSeconds{std::move(entries)};
}

std::optional<LeapSeconds> LeapSeconds::parse(std::string_view text)
{
    std::vector<Entry> entries{{kGpsEpochUtc, 0s}};
    bool any = false;
    std::optional<Entry> previous;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        std::int64_t ntp = 0;
        int taiMinusUtc = 0;
        if (!readNumber(line, ntp) || !readNumber(line, taiMinusUtc))
            return std::nullopt;
        line = trimmed(line);
        if (!line.empty() && line.front() != '#')
            return std::nullopt;
        // Past year 10000 the ISO texts of the records no longer hold.
        if (ntp < 0 || ntp > 253402300800 + kNtpToUnix.count())
            return std::nullopt;
        const Entry entry{UtcInstant{seconds{ntp} - kNtpToUnix}, seconds{taiMinusUtc} - kTaiMinusGps};
        if (previous && (entry.utc <= previous->utc ||
                         (entry.offset - previous->offset != 1s && entry.offset - previous->offset != -1s)))
            return std::nullopt;
        previous = entry;
        any = true;
        // Before the GPS epoch GPS time did not exist; its offset there is 0.
        if (entry.utc <= kGpsEpochUtc) {
            if (entry.offset > 0s)
                return std::nullopt;
            continue;
        }
        entries.push_back(entry);
    }
    if (!any || (entries.size() > 1 && entries[1].offset - entries[0].offset != 1s &&
                 entries[1].offset - entries[0].offset != -1s))
        return std::nullopt;
    return LeapSeconds{std::move(entries)};
}

LeapSeconds LeapSeconds::fromFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (in) {
        std::string text;
        // A leap-seconds.list is a few kilobytes; a file far larger is not one.
        constexpr std::size_t kMaxSize = 1 << 20;
        text.resize(kMaxSize + 1);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        if (text.size() <= kMaxSize && !in.bad())
            if (auto parsed = parse(text))
                return std::move(*parsed);
    }
    return builtIn();
}

const LeapSeconds& LeapSeconds::system()
{
    static const LeapSeconds table = fromFile("/usr/share/zoneinfo/leap-seconds.list");
    return table;
}

LeapSeconds::Lookup LeapSeconds::lookup(GpsInstant gps) const
{
    // Entry i holds from the GPS instant its UTC midnight is reached, utc + offset; an
    // inserted second is the one GPS second before that, which the old offset would call
    // midnight again. From the newest entry back, as most frames are recent.
    for (std::size_t i = m_entries.size() - 1; i > 0; --i) {
        const Entry& entry = m_entries[i];
        const seconds old = m_entries[i - 1].offset;
        // The entry's UTC midnight on the GPS count, before an offset is added.
        const GpsInstant midnight{entry.utc.time_since_epoch() - kGpsEpochSinceUnix};
        if (gps >= midnight + std::min(old, entry.offset))
            return {entry.offset, entry.offset > old && gps < midnight + entry.offset, entry.utc};
    }
    return {0s, false, {}};
}

seconds LeapSeconds::offsetAt(GpsInstant gps) const
{
    return lookup(gps).offset;
}

}  // namespace orvella::timescale
