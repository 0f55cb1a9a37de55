/*
 * Writes one record per satellite pass as JSON Lines, CSV, InfluxDB line protocol or a text
 * report. makePassWriter picks the writer for a format; its begin is to be called once before the
 * passes, which matters for CSV's header, and then write once for each pass. Every writer builds
 * its record in a string and appends it to the output buffer in one piece. They share the helpers
 * for times, numbers and limit states, so a value reads the same in each format. JSON and CSV keep
 * a fixed set of members for given settings, while the other two leave out what a pass does not
 * have.
 */
#include "cli/pass_records.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "limits/limits.h"
#include "records/value_text.h"
#include "text/terminal_text.h"
#include "text/utf8.h"

namespace orvella::cli {
namespace {

using passes::Pass;
using records::Format;
using records::OutputBuffer;

// The order within a key's states in every format, from the lowest values to the highest.
constexpr std::array<limits::State, 4> kOutOfLimits{limits::State::RedLow, limits::State::YellowLow,
                                                    limits::State::YellowHigh, limits::State::RedHigh};

// "2026-01-05T00:33:46.01025Z": ISO 8601 in UTC, the fraction to the nanosecond without its
// trailing zeros.
std::string timeText(passes::Instant instant)
{
    // Rounds down rather than towards zero, so an instant before 1970 still gets the day it lies
    // in and a time of day that is not negative.
    const auto day = std::chrono::floor<std::chrono::days>(instant);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss<std::chrono::nanoseconds> time(instant - day);
    // A four-digit year takes 19 characters, and the fraction another 10 with its point.
    std::array<char, 40> text{};
    int n = std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d",
                          static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                          static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                          static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    // A whole second gets no fraction at all: stripping the zeros of ".000000000" would leave a
    // bare point.
    if (const long long nanoseconds = time.subseconds().count(); nanoseconds != 0) {
        n +=
            std::snprintf(text.data() + n, text.size() - static_cast<std::size_t>(n), ".%09lld", nanoseconds);
        // Ends at the last digit that is not zero, which the test above makes sure of:
        // ".010250000" becomes ".01025".
        while (text[static_cast<std::size_t>(n) - 1] == '0')
            --n;
    }
    return std::string(text.data(), static_cast<std::size_t>(n)) + 'Z';
}

std::string durationText(const Pass& pass)
{
    // Seconds with their fraction: 90 500 000 000 nanoseconds give "90.5".
    return numberText(std::chrono::duration<double>(pass.duration()).count());
}

// Each key's states reached, as "battery_voltage=red_low" in key and state order.
template <typename Each>
void forEachState(const Pass& pass, Each each)
{
    // All states of a key come one after the other. JsonPasses relies on it to open and close each
    // key's list just once.
    for (std::size_t key = 0; key < limits::kKeyCount; ++key)
        for (const limits::State state : kOutOfLimits)
            if (pass.reached(key, state))
                each(key, state);
}

std::string statesList(const Pass& pass)
{
    std::string list;
    forEachState(pass, [&](std::size_t key, limits::State state) {
        if (!list.empty())
            list += ' ';
        list += limits::keyName(key);
        list += '=';
        list += limits::stateName(state);
    });
    return list;
}

std::string jsonString(std::string_view utf8)
{
    // The escaping works on UTF-16 text, so the UTF-8 is decoded first.
    std::u16string text;
    (void)text::decodeUtf8(utf8, text);  // malformed bytes become U+FFFD
    std::string out = "\"";
    records::appendJsonEscaped(out, text);
    return out + '"';
}

// One object per line, each complete in itself, so begin has nothing to write.
class JsonPasses final : public PassWriter {
public:
    // Both flags hold for the whole output, so that every line has the same members whatever a
    // single pass holds.
    JsonPasses(bool located, bool limits) : m_located(located), m_limits(limits) {}
    void begin(OutputBuffer&) override {}
    void write(OutputBuffer& out, const Pass& pass) override
    {
        std::string line = "{\"satellite\":" + jsonString(pass.satellite);
        line += ",\"station\":" + (pass.station.empty() ? std::string("null") : jsonString(pass.station));
        line += ",\"aos\":\"" + timeText(pass.aos) + "\",\"los\":\"" + timeText(pass.los) + '"';
        line += ",\"frames\":" + std::to_string(pass.frames) + ",\"duration\":" + durationText(pass);
        line += ",\"full\":" + std::to_string(pass.framesOf(Outcome::Full));
        line += ",\"no_housekeeping\":" + std::to_string(pass.framesOf(Outcome::NoHousekeeping));
        line += ",\"stopped\":" + std::to_string(pass.framesOf(Outcome::Stopped));
        if (m_located)
            line += ",\"max_elevation\":" + (pass.maxElevation ? numberText(*pass.maxElevation) : "null");
        for (std::size_t key = 0; key < limits::kKeyCount; ++key) {
            const std::string name(limits::keyName(key));
            // NaN stands for a key without a value. numberText makes an empty text of it, which is
            // written as null, since JSON has no NaN.
            const std::string least = numberText(pass.minimum[key]), most = numberText(pass.maximum[key]);
            line += ",\"" + name + "_min\":" + (least.empty() ? "null" : least);
            line += ",\"" + name + "_max\":" + (most.empty() ? "null" : most);
        }
        if (m_limits) {
            line += ",\"limits\":{";
            // The key whose list is open, npos before the first one. With red_low and yellow_low
            // of battery_voltage, the first state writes "battery_voltage":["red_low" and the
            // second, on the same key, adds only ,"yellow_low".
            std::size_t open = std::string::npos;
            forEachState(pass, [&](std::size_t key, limits::State state) {
                if (open != key) {
                    if (open != std::string::npos)
                        line += "],";
                    line += '"' + std::string(limits::keyName(key)) + "\":[";
                    open = key;
                } else {
                    line += ',';
                }
                line += '"' + std::string(limits::stateName(state)) + '"';
            });
            // Without any state no list was opened, and the object is just {}; otherwise the last
            // list is closed too.
            line += open == std::string::npos ? "}" : "]}";
        }
        line += "}\n";
        out.append(line);
    }

private:
    bool m_located, m_limits;
};

// The header in begin and the row in write are put together separately under the same two flags. A
// column added, moved or made optional in one needs the same change in the other, or the values
// slip under the wrong names.
class CsvPasses final : public PassWriter {
public:
    CsvPasses(bool located, bool limits) : m_located(located), m_limits(limits) {}
    void begin(OutputBuffer& out) override
    {
        std::string header = "satellite,station,aos,los,frames,duration,full,no_housekeeping,stopped";
        if (m_located)
            header += ",max_elevation";
        for (std::size_t key = 0; key < limits::kKeyCount; ++key) {
            const std::string name(limits::keyName(key));
            header += ',' + name + "_min," + name + "_max";
        }
        if (m_limits)
            header += ",limits";
        out.append(header + "\r\n");
    }
    void write(OutputBuffer& out, const Pass& pass) override
    {
        std::string row;
        // The name is sanitized as UTF-8 first, then quoted as CSV where it needs it.
        records::appendCsvField(row, text::sanitizeUtf8(pass.satellite));
        row += ',';
        records::appendCsvField(row, pass.station);
        row += ',' + timeText(pass.aos) + ',' + timeText(pass.los) + ',' + std::to_string(pass.frames) + ',' +
               durationText(pass) + ',' + std::to_string(pass.framesOf(Outcome::Full)) + ',' +
               std::to_string(pass.framesOf(Outcome::NoHousekeeping)) + ',' +
               std::to_string(pass.framesOf(Outcome::Stopped));
        // A missing elevation or an absent value leaves its field empty but keeps the comma, so
        // the later columns stay in place.
        if (m_located)
            row += ',' + (pass.maxElevation ? numberText(*pass.maxElevation) : std::string());
        for (std::size_t key = 0; key < limits::kKeyCount; ++key)
            row += ',' + numberText(pass.minimum[key]) + ',' + numberText(pass.maximum[key]);
        if (m_limits)
            row += ',' + statesList(pass);  // no comma, quote or line end in it
        out.append(row + "\r\n");
    }

private:
    bool m_located, m_limits;
};

// A tag value: commas, equal signs and blanks escaped; a backslash at its end as U+FFFD.
std::string tagValue(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\\' && i + 1 == utf8.size())
            return out + "\xEF\xBF\xBD";
        if (c == ',' || c == '=' || c == ' ')
            out += '\\';
        out += c;
    }
    return out;
}

// The line protocol has no null, so a missing station, elevation or key is left out of the point.
// InfluxDB replaces the fields of a point with the same measurement, tags and time, so writing a
// pass again does not double it.
class InfluxPasses final : public PassWriter {
public:
    explicit InfluxPasses(bool limits) : m_limits(limits) {}
    void begin(OutputBuffer&) override {}
    void write(OutputBuffer& out, const Pass& pass) override
    {
        std::string point = "orvella_pass,satellite=" + tagValue(text::sanitizeUtf8(pass.satellite));
        if (!pass.station.empty())
            point += ",station=" + tagValue(pass.station);
        // The "i" marks an integer field. The duration goes without one and is a float, also where
        // it is a whole number, as a field must keep its type.
        point += " frames=" + std::to_string(pass.frames) + "i,duration=" + durationText(pass) +
                 ",full=" + std::to_string(pass.framesOf(Outcome::Full)) +
                 "i,no_housekeeping=" + std::to_string(pass.framesOf(Outcome::NoHousekeeping)) +
                 "i,stopped=" + std::to_string(pass.framesOf(Outcome::Stopped)) + 'i';
        point += ",los=" + std::to_string(pass.los.time_since_epoch().count()) + 'i';
        if (pass.maxElevation)
            point += ",max_elevation=" + numberText(*pass.maxElevation);
        for (std::size_t key = 0; key < limits::kKeyCount; ++key) {
            const std::string name(limits::keyName(key));
            // The minimum decides for both: the two fields are written together or not at all.
            if (!std::isnan(pass.minimum[key]))
                point += ',' + name + "_min=" + numberText(pass.minimum[key]) + ',' + name +
                         "_max=" + numberText(pass.maximum[key]);
        }
        if (m_limits)
            point += ",limits=\"" + statesList(pass) + '"';  // no quote or backslash in it
        // The AOS is the point's time, as the bare tick count of the instant. InfluxDB reads it as
        // nanoseconds unless told otherwise, so the unit of Instant matters here.
        point += ' ' + std::to_string(pass.aos.time_since_epoch().count()) + '\n';
        out.append(point);
    }

private:
    bool m_limits;
};

// Blocks for people to read, parted by an empty line. Names go through terminalSafe because the
// report may be shown on a terminal.
class TextPasses final : public PassWriter {
public:
    explicit TextPasses(bool limits) : m_limits(limits) {}
    void begin(OutputBuffer&) override {}
    void write(OutputBuffer& out, const Pass& pass) override
    {
        // The blank line goes before each block but the first, so the report does not end with
        // one.
        std::string block = m_first ? "" : "\n";
        m_first = false;
        block += text::terminalSafe(text::sanitizeUtf8(pass.satellite));
        if (!pass.station.empty())
            block += " at " + text::terminalSafe(pass.station);
        block += ": pass from " + timeText(pass.aos) + " to " + timeText(pass.los) + '\n';
        block += "Duration: " + durationText(pass) + " s\n";
        block += "Frames: " + std::to_string(pass.frames) + " (" +
                 std::to_string(pass.framesOf(Outcome::Full)) + " full, " +
                 std::to_string(pass.framesOf(Outcome::NoHousekeeping)) + " without housekeeping values, " +
                 std::to_string(pass.framesOf(Outcome::Stopped)) + " stopped)\n";
        if (pass.maxElevation)
            block += "Highest elevation: " + numberText(*pass.maxElevation) + " \xC2\xB0\n";
        for (std::size_t key = 0; key < limits::kKeyCount; ++key)
            if (!std::isnan(pass.minimum[key]))
                block += std::string(limits::keyName(key)) + ": " + numberText(pass.minimum[key]) + " to " +
                         numberText(pass.maximum[key]) + '\n';
        if (m_limits) {
            const std::string states = statesList(pass);
            // "none" tells a pass that was checked and stayed within its limits from one written
            // without limits, which has no such line.
            block += "Out of limits: " + (states.empty() ? std::string("none") : states) + '\n';
        }
        out.append(block);
    }

private:
    bool m_limits;
    // Makes write depend on earlier calls: one writer serves one report.
    bool m_first = true;
};

}  // namespace

std::string numberText(double value)
{
    // The empty text is the sign for "no value" that the JSON and CSV writers count on.
    if (std::isnan(value))
        return {};
    std::array<char, 32> text{};
    char* const first = text.data();
    char* const last = first + text.size();
    // Adding 0.0 turns -0.0 into 0.0, so "-0" is never written; other values stay the same.
    std::to_chars_result result = std::to_chars(first, last, value + 0.0, std::chars_format::fixed);
    // The fixed form did not fit in 32 characters: 1e40 would take 41 digits, and becomes "1e+40"
    // here.
    if (result.ec != std::errc{})
        result = std::to_chars(first, last, value);
    return {first, result.ptr};
}

std::unique_ptr<PassWriter> makePassWriter(Format format, bool located, bool limits)
{
    // Only JSON and CSV are told of `located`, since their members must not change from pass to
    // pass. The other two look at the elevation of the pass itself.
    switch (format) {
    case Format::Json:
        return std::make_unique<JsonPasses>(located, limits);
    case Format::Csv:
        return std::make_unique<CsvPasses>(located, limits);
    case Format::Influx:
        return std::make_unique<InfluxPasses>(limits);
    case Format::Text:
        break;
    }
    return std::make_unique<TextPasses>(limits);
}

}  // namespace orvella::cli
