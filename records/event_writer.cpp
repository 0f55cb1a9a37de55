/*
 * Turns an alarm event and its place into one record of JSON, CSV, InfluxDB line protocol or plain
 * text. For the first three, columnsOf() lays the event out as named texts in a fixed order, where
 * an empty text means there is nothing to tell: JSON and the line protocol leave that member out,
 * CSV keeps an empty cell. The text writer builds its sentence from the event itself. The writers
 * keep nothing between events, but begin() has to come before the first write(), since CSV puts
 * its header there.
 */
#include "records/event_writer.h"

#include <array>
#include <cmath>
#include <utility>

#include "decoder/iso_date_time.h"
#include "limits/limits.h"
#include "records/value_text.h"
#include "text/terminal_text.h"

namespace orvella::records {

using alarms::Event;
using alarms::EventKind;

namespace {

bool isAct(EventKind kind)
{
    return kind == EventKind::Acknowledged || kind == EventKind::Shelved || kind == EventKind::Unshelved;
}
// Says whether states, value and limit are to be written at all: for the stale key and for
// operators' acts they are not, whatever the event holds in them.
bool hasStates(const Event& e)
{
    return e.key != alarms::kStaleKey && !isAct(e.kind);
}

// "2026-01-05T00:33:46.010250123Z": the fraction's nine digits, trailing zeros left out.
std::string isoTime(alarms::Time time)
{
    const auto ns = time.time_since_epoch();
    // Rounding down, not toward zero, keeps the fraction from being negative before 1970: -0.25 s
    // is second -1 and 750000000 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(ns);
    std::array<char, 32> text{};
    char* p = putIsoDateTime(text.data(), std::chrono::sys_seconds{seconds}, 'T');
    auto fraction = static_cast<long long>((ns - seconds).count());
    if (fraction != 0) {
        // Filled from the last digit back, so that leading zeros stay: 46000000 ns gives
        // "046000000", of which n = 3 digits are kept, ".046".
        std::array<char, 10> digits{};
        for (int i = 8; i >= 0; --i, fraction /= 10)
            digits.at(static_cast<std::size_t>(i)) = static_cast<char>('0' + fraction % 10);
        // The fraction is not 0 here, so some digit stops this loop before n reaches 0.
        std::size_t n = 9;
        while (digits.at(n - 1) == '0')
            --n;
        *p++ = '.';
        for (std::size_t i = 0; i < n; ++i)
            *p++ = digits.at(i);
    }
    *p++ = 'Z';
    return {text.data(), p};
}

// The frame's UTC comes in whole seconds, so there is no fraction to write.
std::string utcText(std::chrono::sys_seconds utc)
{
    std::array<char, 32> text{};
    char* p = putIsoDateTime(text.data(), utc, 'T');
    *p++ = 'Z';
    return {text.data(), p};
}

std::string receivedText(const timescale::ReceivedTime& received)
{
    std::array<char, timescale::kReceivedTimeLength> text{};
    return {text.data(), timescale::putReceivedTime(text.data(), received)};
}

// The members in order: a name and its text, empty where it is left out; `quoted` for strings.
struct Column {
    std::string_view name;
    std::string text;
    bool quoted;
};
constexpr std::size_t kColumns = 16;
// The order is relied on elsewhere: columnsOf() fills its texts by the same positions, and the
// line protocol takes 1 to 3 as tags and leaves out 8, the time. A column put in between has to be
// followed in both.
constexpr std::array<std::string_view, kColumns> kColumnNames{
    "event", "satellite", "station",  "key",  "from", "to",   "value",   "limit",
    "time",  "utc",       "received", "file", "line", "user", "comment", "until"};

std::array<Column, kColumns> columnsOf(const Event& e, const EventPlace& place)
{
    // NaN stands for no number and becomes the empty text, which the writers treat as nothing to
    // tell.
    const auto number = [](double v) { return std::isnan(v) ? std::string() : limits::limitText(v); };
    const bool states = hasStates(e);
    // From and to also need a kind other than stale and fresh; value and limit hang on `states`
    // alone.
    const bool stateAfter = states && e.kind != EventKind::Stale && e.kind != EventKind::Fresh;
    std::array<std::string, kColumns> texts{
        std::string(alarms::eventName(e.kind)),
        e.satellite,
        place.station,
        e.key != alarms::kStaleKey ? std::string(limits::keyName(e.key)) : std::string(),
        stateAfter ? std::string(alarms::stateText(e.from)) : std::string(),
        stateAfter ? std::string(alarms::stateText(e.to)) : std::string(),
        states ? number(e.value) : std::string(),
        states ? number(e.limit) : std::string(),
        isoTime(e.at),
        place.utc ? utcText(*place.utc) : std::string(),
        place.received ? receivedText(*place.received) : std::string(),
        place.file,
        place.file.empty() ? std::string() : std::to_string(place.line),
        e.user,
        e.comment,
        e.until ? isoTime(*e.until) : std::string(),
    };
    std::array<Column, kColumns> columns;
    for (std::size_t i = 0; i < kColumns; ++i) {
        // These three go bare into JSON and the line protocol; the others are strings there and
        // get quotes and escapes.
        const bool numeric =
            kColumnNames.at(i) == "value" || kColumnNames.at(i) == "limit" || kColumnNames.at(i) == "line";
        columns.at(i) = {kColumnNames.at(i), std::move(texts.at(i)), !numeric};
    }
    return columns;
}

// Quotes a cell only where a comma, a quote or a line break would otherwise split it, and doubles
// the quotes inside: 5" low becomes "5"" low".
void appendCsv(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A tag value or key of the line protocol: commas, equal signs and blanks escaped; a
// backslash at the end as U+FFFD, as the frames' points do.
void appendTag(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 == text.size()) {
            out += "\xEF\xBF\xBD";
            return;
        }
        if (c == ',' || c == '=' || c == ' ')
            out += '\\';
        out += c;
    }
}

// A string field is quoted even when plain. Backslashes are escaped as well as quotes, so that one
// at the end of the text cannot escape the closing quote.
void appendField(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

// One object a line. eventJson() leaves the newline to this writer, so that its other callers get
// the bare object.
class JsonEvents final : public EventWriter {
public:
    void begin(OutputBuffer&) override {}
    void write(OutputBuffer& out, const Event& event, const EventPlace& place) override
    {
        out.append(eventJson(event, place));
        out.append("\n");
    }
};

class CsvEvents final : public EventWriter {
public:
    void begin(OutputBuffer& out) override
    {
        std::string header;
        // The header is empty only before the first name, which therefore goes without a comma.
        for (std::string_view name : kColumnNames)
            header += std::string(header.empty() ? "" : ",") + std::string(name);
        out.append(header + "\r\n");
    }
    void write(OutputBuffer& out, const Event& event, const EventPlace& place) override
    {
        std::string row;
        // A flag, not a test for an empty row: an empty cell adds nothing to the row, yet the next
        // one still needs its comma.
        bool first = true;
        for (const Column& column : columnsOf(event, place)) {
            if (!std::exchange(first, false))
                row += ',';
            appendCsv(row, column.text);
        }
        out.append(row + "\r\n");
    }
};

class InfluxEvents final : public EventWriter {
public:
    void begin(OutputBuffer&) override {}
    void write(OutputBuffer& out, const Event& event, const EventPlace& place) override
    {
        const auto columns = columnsOf(event, place);
        std::string point = "orvella_alarm";
        // The line protocol has no empty tag values, so a tag without text is left out together
        // with its name.
        for (const std::size_t tag : {1u, 2u, 3u})  // satellite, station, key: in key order
            if (!columns.at(tag).text.empty()) {
                point += ',';
                point += columns.at(tag).name;
                point += '=';
                appendTag(point, columns.at(tag).text);
            }
        // A blank parts the tags from the fields, commas part the fields; the change comes with
        // the first field written, whichever that is.
        char separator = ' ';
        for (std::size_t i = 0; i < kColumns; ++i) {
            const Column& column = columns.at(i);
            if (i == 1 || i == 2 || i == 3 || i == 8 || column.text.empty())
                continue;  // the tags, and the time, which is the point's
            point += separator;
            separator = ',';
            point += column.name;
            point += '=';
            // The suffix i makes the line number an integer; value and limit, without it, are
            // stored as floats.
            if (column.name == "line")
                point += column.text + 'i';
            else if (column.quoted)
                appendField(point, column.text);
            else
                point += column.text;
        }
        // The event's time as a bare count since 1970, in nanoseconds as isoTime() reads it too,
        // which is the protocol's default precision.
        point += ' ' + std::to_string(event.at.time_since_epoch().count()) + '\n';
        out.append(point);
    }
};

class TextEvents final : public EventWriter {
public:
    void begin(OutputBuffer&) override {}
    void write(OutputBuffer& out, const Event& e, const EventPlace& place) override
    {
        std::string line = isoTime(e.at) + ' ' + e.satellite;
        if (!place.station.empty())
            line += " at " + place.station;
        if (e.key != alarms::kStaleKey)
            line += ' ' + std::string(limits::keyName(e.key));
        line += ' ' + std::string(alarms::eventName(e.kind));
        if (hasStates(e)) {
            line +=
                ": " + std::string(alarms::stateText(e.from)) + " -> " + std::string(alarms::stateText(e.to));
            if (!std::isnan(e.value))
                line += ", " + limits::limitText(e.value);
            // The limit belongs to the state out of limits, which is the one left when the value
            // returns: red_low to normal at 10.6 with limit 10.5 reads "10.6, back from below red
            // low 10.5".
            const limits::State crossed = e.to != limits::State::InLimits ? e.to : e.from;
            if (!std::isnan(e.limit))
                line += (e.to == limits::State::InLimits ? ", back from " : " ") +
                        limits::describe({crossed, e.limit});
        }
        if (!e.user.empty())
            line += " by " + e.user;
        if (e.until)
            line += " until " + isoTime(*e.until);
        if (!e.comment.empty())
            line += ": " + e.comment;
        if (!place.file.empty())
            line += " (" + place.file + ", line " + std::to_string(place.line) + ')';
        std::string safe;  // a frame's satellite text or a comment may hold control characters
        text::appendTerminalSafe(safe, line);
        // The newline is added after the text has been made fit for a terminal, so that call never
        // sees it.
        out.append(safe + '\n');
    }
};

}  // namespace

std::string eventJson(const Event& event, const EventPlace& place)
{
    std::string json = "{";
    for (const Column& column : columnsOf(event, place)) {
        if (column.text.empty())
            continue;
        // Anything longer than the opening brace means a member is already there, so members left
        // out before the first leave no stray comma.
        if (json.size() > 1)
            json += ',';
        appendJsonString(json, column.name);
        json += ':';
        if (column.quoted)
            appendJsonString(json, column.text);
        else
            json += column.text;
    }
    return json + '}';
}

std::unique_ptr<EventWriter> makeEventWriter(Format format)
{
    switch (format) {
    case Format::Json:
        return std::make_unique<JsonEvents>();
    case Format::Csv:
        return std::make_unique<CsvEvents>();
    case Format::Influx:
        return std::make_unique<InfluxEvents>();
    case Format::Text:
        break;
    }
    // Text leaves the switch to end here, so a writer is returned on every path and the result is
    // never null.
    return std::make_unique<TextEvents>();
}

}  // namespace orvella::records
