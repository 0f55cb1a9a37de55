/*
 * Answers the console's data requests as JSON, and exports as JSON lines or CSV. Each answer first
 * reads its request through Parameters, which notes the first fault, and turns to the archive when
 * there is none; a fault gives 400 and a failed read 503. A series comes either from the summary
 * in memory or from the archive, as planSeries decides. An export only prepares a maker, which
 * later opens a connection of its own. nowEntry writes both the entries of nowAnswer and the
 * frames pushed to the event streams, so the two have one form.
 */
#include "serve/console_api.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>

#include "alarms/alarm_state.h"
#include "passes/pass_finder.h"
#include "records/line_report.h"
#include "records/report_writer.h"
#include "serve/json_text.h"
#include "text/utf8.h"

namespace orvella::serve {

namespace {

// One index serves row.values, kNumericColumns and a limits table throughout; with a different
// order a value would be judged by another value's limit.
static_assert(archive::kNumericColumns == limits::kKeys,
              "the archive's numeric columns are the limits' keys");

// The parameters of a request, checked against the names an endpoint takes.
class Parameters {
public:
    // An unknown name is a fault rather than ignored: a misspelt "satelite" would otherwise widen
    // the answer to all satellites without a word. A repeated name keeps all its values, in order.
    Parameters(const Target& target, std::initializer_list<std::string_view> names)
    {
        for (const auto& [name, value] : target.query) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                fail("unknown parameter \"" + name + "\"");
                continue;
            }
            m_values[name].push_back(value);
        }
    }
    [[nodiscard]] const std::string& error() const { return m_error; }
    [[nodiscard]] bool has(const std::string& name) const { return m_values.contains(name); }

    // Every name of a list parameter, repeated or comma-separated, each once, in order.
    std::vector<std::string> list(const std::string& name)
    {
        std::vector<std::string> names;
        const auto found = m_values.find(name);
        if (found == m_values.end())
            return names;
        for (const std::string& value : found->second) {
            const auto parsed = parseList(value);
            if (!parsed) {
                fail("\"" + name + "\" holds an empty name");
                continue;
            }
            // The values "A,B" and "B" give A and B, so that a name given twice is not answered
            // twice.
            for (const std::string& n : *parsed)
                if (std::find(names.begin(), names.end(), n) == names.end())
                    names.push_back(n);
        }
        return names;
    }
    // A repeated parameter notes a fault and still returns its first value. The readers of this
    // class all return something usable, so a caller reads all its parameters in a row and looks
    // at error() once.
    std::optional<std::string> single(const std::string& name)
    {
        const auto found = m_values.find(name);
        if (found == m_values.end())
            return std::nullopt;
        if (found->second.size() > 1)
            fail("\"" + name + "\" is given more than once");
        return found->second.front();
    }
    // A time; `fallback` where it is not given.
    std::int64_t time(const std::string& name, bool endOfRange, std::int64_t fallback)
    {
        const auto text = single(name);
        if (!text)
            return fallback;
        const auto ns = parseTime(*text, endOfRange);
        if (!ns)
            fail("\"" + name + "\" is not a time (ISO 8601 with a zone, Unix seconds, or a date)");
        return ns.value_or(fallback);
    }
    // Both bounds are included. A text that is no such number notes the fault and yields
    // `fallback`.
    std::int64_t count(const std::string& name, std::int64_t low, std::int64_t high, std::int64_t fallback)
    {
        const auto text = single(name);
        if (!text)
            return fallback;
        const auto value = parseCount(*text, low, high);
        if (!value)
            fail("\"" + name + "\" is not a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high));
        return value.value_or(fallback);
    }
    void fail(std::string reason)
    {
        // The first reason is kept because later ones may only follow from it: a missing `from` is
        // reported as such, not by what the range test makes of its fallback 0.
        if (m_error.empty())
            m_error = std::move(reason);
    }

private:
    std::map<std::string, std::vector<std::string>> m_values;
    std::string m_error;
};

Response databaseError(const std::string& why)
{
    return errorResponse(503, "the archive cannot be read: " + why);
}

std::string utf8(std::u16string_view text)
{
    std::string out;
    text::appendUtf8(out, text);
    return out;
}

// The label and unit of each numeric column, for the pages' captions and readouts.
struct ColumnInfo {
    std::string label, unit;
};
// Built on the first call. The language lets one thread initialise a local static while others
// wait, which matters as answers run on several pool threads.
const std::array<ColumnInfo, archive::kNumericCount>& columnInfo()
{
    static const auto info = [] {
        std::array<ColumnInfo, archive::kNumericCount> made;
        for (const Field& field : kFields) {
            // Two separate tests, since a field may have one key for its value and another for its
            // count.
            if (const auto key = limits::valueKey(field))
                made.at(*key) = {utf8(field.label), utf8(field.unit)};
            if (const auto key = limits::countKey(field))
                made.at(*key) = {utf8(field.label) + " count", ""};
        }
        // The position behind z, as the text report names it.
        const std::array<ColumnInfo, limits::kPositionKeys.size()> position{
            {{"Latitude", "\u00b0"}, {"Longitude", "\u00b0"}, {"Altitude", "m"}}};
        for (std::size_t p = 0; p < position.size(); ++p)
            made.at(limits::kFirstPositionKey + p) = position.at(p);
        // The window's label has two blanks ("Battery  Temp"), for its own layout.
        for (ColumnInfo& c : made) {
            std::string& label = c.label;
            // Takes one blank from the first pair until no pair is left, so three blanks also end
            // as one.
            for (std::size_t at; (at = label.find("  ")) != std::string::npos;)
                label.erase(at, 1);
        }
        return made;
    }();
    return info;
}

// A bound that is not set is NaN, which JSON cannot write, and is left out: a limit with nothing
// but an upper yellow bound gives an object with yellow_high alone.
void appendLimit(std::string& out, const limits::Limit& limit)
{
    out += '{';
    bool first = true;
    for (const auto& [name, value] :
         {std::pair{"red_low", limit.redLow}, std::pair{"yellow_low", limit.yellowLow},
          std::pair{"yellow_high", limit.yellowHigh}, std::pair{"red_high", limit.redHigh}})
        if (!std::isnan(value)) {
            out += first ? "\"" : ",\"";
            first = false;
            out += name;
            out += "\":";
            appendJsonNumber(out, value);
        }
    out += '}';
}

// Null exactly where the context has no limits, whatever the satellite.
const limits::Table* limitsOf(const ApiContext& context, std::string_view satellite)
{
    return context.limits ? &context.limits->forSatellite(satellite) : nullptr;
}

// The record of a stored line as orvella-decode writes it: decoded again, with the reception
// time where the line carried one.
class LineWriter {
public:
    explicit LineWriter(records::Format format) : m_writer(records::makeWriter(format)) {}
    void begin(records::OutputBuffer& out) { m_writer->begin(out); }
    // May add nothing to `out`, so a caller that puts separators between records must look at what
    // was written.
    void write(records::OutputBuffer& out, const archive::StoredLine& line)
    {
        // The choice is made line by line, while a LineDecoder takes its setting when it is made;
        // hence the two.
        records::LineDecoder& decoder = line.received.empty() ? m_plain : m_received;
        const records::LineRecord& record = decoder.decodeUtf8(line.raw);
        if (record.outcome == Outcome::NotAFrame)
            return;  // a stored line is a frame; a changed decoder would not make it one
        m_writer->write(out, {line.file, line.line, line.station}, record);
    }

private:
    std::unique_ptr<records::ReportWriter> m_writer;
    records::LineDecoder m_plain{false}, m_received{true};
};

// A position: latitude and longitude in degrees, altitude in metres above the ellipsoid.
struct Position {
    double latitude = 0, longitude = 0, altitude = 0;
};

// The frame's position as the archive keeps it; nullopt where it has none.
std::optional<Position> positionOf(const archive::FrameRow& row)
{
    constexpr std::size_t first = limits::kFirstPositionKey;
    const Position position{row.values.at(first), row.values.at(first + 1), row.values.at(first + 2)};
    // All three or nothing: one missing coordinate makes the frame one without a position.
    if (std::isnan(position.latitude) || std::isnan(position.longitude) || std::isnan(position.altitude))
        return std::nullopt;
    return position;
}

// Whether a satellite whose last frame is `row` is stale at the server's clock, judged by the
// alarms' judge over that frame, and the instant it is or becomes stale; nothing where the
// limits give it no stale_after or the frame has no time. A time before 1970, which only an
// archive made elsewhere holds, is none: the judge's difference to the clock would overflow.
void appendStaleness(std::string& out, const archive::FrameRow& row, const ApiContext& context)
{
    // The reception time goes first and the frame's own time stands in for it.
    const std::optional<std::int64_t> at = row.receivedNs ? row.receivedNs : row.utcNs;
    if (!context.limits || !at || *at < 0)
        return;
    const limits::StaleAfter after = context.limits->staleAfter(row.satellite);
    if (after.count() == 0)
        return;
    // A new judge is given this one frame and then the clock, so the result depends on nothing
    // from earlier calls. The events it reports are not used.
    alarms::Judge judge(*context.limits);
    std::vector<alarms::Event> events;
    judge.frame(row.satellite, alarms::Time{std::chrono::nanoseconds(*at)}, row.values, events);
    judge.stale(alarms::Time{std::chrono::nanoseconds(context.nowNs)}, events);
    out += judge.isStale(row.satellite) ? ",\"stale\":true" : ",\"stale\":false";
    out += ",\"stale_at\":";
    // Written whether the instant has passed or not: a frame at second 1000 with a stale_after of
    // 600 seconds gives 1600.
    appendJsonNumber(out, unixSeconds(*at) + static_cast<double>(after.count()));
}

}  // namespace

// Makes one object without a line end, since nowAnswer sets it in an array and lookAtArchive sends
// it as an event. Values that the frame does not have are left out rather than written as null.
std::string nowEntry(const archive::FrameRow& row, const ApiContext& context)
{
    std::string out = "{\"satellite\":";
    appendJsonString(out, row.satellite);
    out += ",\"id\":";
    appendJsonInteger(out, row.id);
    out += ",\"utc\":";
    appendJsonString(out, row.utc);
    if (row.utcNs) {
        out += ",\"time\":";
        appendJsonNumber(out, unixSeconds(*row.utcNs));
        out += ",\"age\":";
        // Subtracted as integers first: nanoseconds since 1970 are beyond what a double holds
        // exactly, the difference is small. The age is negative for a frame ahead of the server's
        // clock.
        appendJsonNumber(out, static_cast<double>(context.nowNs - *row.utcNs) / 1e9);
    }
    out += ",\"station\":";
    appendJsonString(out, row.station);
    if (!row.received.empty()) {  // left out, as in the records, where the frame has none
        out += ",\"received\":";
        appendJsonString(out, row.received);
    }
    out += ",\"outcome\":";
    appendJsonString(out, row.outcome);
    out += ",\"mode\":";
    appendJsonString(out, row.mode);
    for (const auto& [name, flag] :
         {std::pair{"crosslink", row.crosslink}, std::pair{"thruster", row.thruster}})
        if (flag) {
            out += ",\"";
            out += name;
            out += *flag ? "\":true" : "\":false";
        }
    if (const auto position = positionOf(row)) {
        out += ",\"position\":{\"latitude\":";
        appendJsonNumber(out, position->latitude);
        out += ",\"longitude\":";
        appendJsonNumber(out, position->longitude);
        out += ",\"altitude\":";
        appendJsonNumber(out, position->altitude);
        out += '}';
    }
    appendStaleness(out, row, context);
    out += ",\"values\":{";
    bool first = true;
    for (std::size_t key = 0; key < archive::kNumericCount; ++key)
        if (!std::isnan(row.values[key])) {
            out += first ? "\"" : ",\"";
            first = false;
            out += archive::kNumericColumns[key];
            out += "\":";
            appendJsonNumber(out, row.values[key]);
        }
    out += "},\"states\":{";
    first = true;
    if (const limits::Table* table = limitsOf(context, row.satellite))
        for (std::size_t key = 0; key < archive::kNumericCount; ++key) {
            const limits::Limit& limit = (*table)[key];
            // A key that is missing from "states" has no value or no limit, which is not the same
            // as "in_limits".
            if (std::isnan(row.values[key]) || !limit.any())
                continue;
            const limits::State state = limits::check(limit, row.values[key]).state;
            out += first ? "\"" : ",\"";
            first = false;
            out += archive::kNumericColumns[key];
            out += "\":\"";
            out += state == limits::State::InLimits ? "in_limits" : limits::stateName(state);
            out += '"';
        }
    out += "}}";
    return out;
}

Response satellitesAnswer(const Target& target, const ApiContext& context)
{
    // The list of names is empty, so a request with any parameter at all is refused.
    Parameters parameters(target, {});
    if (!parameters.error().empty())
        return errorResponse(400, parameters.error());
    std::string why;
    const auto satellites = archive::satelliteNames(context.db, why);
    if (!why.empty())
        return databaseError(why);
    const auto stations = archive::stationNames(context.db, why);
    if (!why.empty())
        return databaseError(why);
    Response response;
    std::string& out = response.body;
    out = "{\"satellites\":[";
    for (std::size_t i = 0; i < satellites.size(); ++i) {
        out += i ? "," : "";
        appendJsonString(out, satellites[i]);
    }
    out += "],\"stations\":[";
    for (std::size_t i = 0; i < stations.size(); ++i) {
        out += i ? "," : "";
        appendJsonString(out, stations[i]);
    }
    out += "],\"values\":[";
    for (std::size_t key = 0; key < archive::kNumericCount; ++key) {
        out += key ? ",{\"key\":" : "{\"key\":";
        appendJsonString(out, archive::kNumericColumns[key]);
        out += ",\"label\":";
        appendJsonString(out, columnInfo()[key].label);
        out += ",\"unit\":";
        appendJsonString(out, columnInfo()[key].unit);
        out += '}';
    }
    out += "],\"limits\":{";
    bool firstSatellite = true;
    for (const std::string& satellite : satellites) {
        const limits::Table* table = limitsOf(context, satellite);
        // Null does not depend on the satellite, so the first one settles it and "limits" stays an
        // empty object. With limits, a satellite without a bound still gets its own empty object.
        if (!table)
            break;
        out += firstSatellite ? "" : ",";
        firstSatellite = false;
        appendJsonString(out, satellite);
        out += ":{";
        bool first = true;
        for (std::size_t key = 0; key < archive::kNumericCount; ++key)
            if ((*table)[key].any()) {
                out += first ? "\"" : ",\"";
                first = false;
                out += archive::kNumericColumns[key];
                out += "\":";
                appendLimit(out, (*table)[key]);
            }
        out += '}';
    }
    out += "}}\n";
    return response;
}

Response nowAnswer(const Target& target, const ApiContext& context)
{
    Parameters parameters(target, {"satellite"});
    std::vector<std::string> chosen = parameters.list("satellite");
    if (!parameters.error().empty())
        return errorResponse(400, parameters.error());
    std::string why;
    // Names from the request are not compared with the archive's: one without a frame is simply
    // left out further down.
    const std::vector<std::string> satellites =
        chosen.empty() ? archive::satelliteNames(context.db, why) : chosen;
    if (!why.empty())
        return databaseError(why);
    Response response;
    std::string& out = response.body;
    out = "{\"time\":";
    appendJsonNumber(out, unixSeconds(context.nowNs));
    out += ",\"satellites\":[";
    bool first = true;
    for (const std::string& satellite : satellites) {
        // The same bound as in the console's watch, the clock plus an allowance, so that this
        // answer and the pushed frames agree on which frame is the last.
        const auto row = archive::lastFrame(context.db, satellite, context.nowNs + kClockAllowanceNs, why);
        if (!why.empty())
            return databaseError(why);
        if (!row)
            continue;
        out += first ? "" : ",";
        first = false;
        out += nowEntry(*row, context);
    }
    out += "]}\n";
    return response;
}

Response framesAnswer(const Target& target, const ApiContext& context)
{
    Parameters parameters(target, {"satellite", "station", "from", "to", "limit"});
    archive::Selection selection;
    selection.satellites = parameters.list("satellite");
    selection.stations = parameters.list("station");
    selection.fromNs = parameters.time("from", false, selection.fromNs);
    selection.toNs = parameters.time("to", true, selection.toNs);
    const auto limit = static_cast<std::size_t>(parameters.count("limit", 1, 1000, 100));
    if (!parameters.error().empty())
        return errorResponse(400, parameters.error());

    // The latest frames of the range, then written in time order.
    archive::LineCursor cursor(context.db, selection, true);
    std::vector<archive::StoredLine> lines;
    archive::StoredLine line;
    // Reads one line more than asked, just to learn whether there are more: with a limit of 100 a
    // 101st line sets `more` and is dropped again. As the cursor gives the latest first, the
    // dropped line is the oldest.
    while (lines.size() <= limit && cursor.next(line))
        lines.push_back(line);
    if (!cursor.error().empty())
        return databaseError(cursor.error());
    const bool more = lines.size() > limit;
    if (more)
        lines.pop_back();
    std::reverse(lines.begin(), lines.end());

    LineWriter writer(records::Format::Json);
    records::OutputBuffer records;
    Response response;
    std::string& out = response.body;
    out = "{\"frames\":[";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Emptied for each line, or view() would give the earlier records again.
        records.clear();
        writer.write(records, lines[i]);
        std::string_view record = records.view();
        // A record's line end belongs to the file form, not inside an array.
        while (!record.empty() && record.back() == '\n')
            record.remove_suffix(1);
        if (record.empty())
            continue;
        // Looks at the text rather than at `i`, because a line that gave no record has advanced
        // `i` without writing anything.
        out += out.back() == '[' ? "" : ",";
        out += record;
    }
    out += more ? "],\"more\":true}\n" : "],\"more\":false}\n";
    return response;
}

namespace {

// What a series request asks for, checked, and the columns it is answered in.
struct SeriesPlan {
    std::vector<std::string> satellites;
    std::vector<std::size_t> columns;  // kNumericColumns' indexes
    // All in nanoseconds. `step` is the width of a column and `start` the time of column 0, which
    // may lie before `from`.
    std::int64_t from = 0, to = 0, step = 0, start = 0;
    bool summarised = false;
    // Set where `summarised` is true, and otherwise 0.
    std::int64_t bucketsPerColumn = 0;
};

struct Series {
    std::string satellite;
    std::size_t column;
    // Columns without frames may be absent. appendSeries needs the rest in rising order of index.
    std::vector<archive::SeriesColumn> columns;
};

// The plan of a request, or its refusal's reason.
std::string planSeries(const Target& target, const ApiContext& context, SeriesPlan& plan)
{
    Parameters parameters(target, {"satellite", "key", "from", "to", "columns"});
    plan.satellites = parameters.list("satellite");
    const std::vector<std::string> keys = parameters.list("key");
    // Tested by presence, since a fallback of 0 cannot be told from a given time of 0.
    if (!parameters.has("from") || !parameters.has("to"))
        parameters.fail("give the range: from and to");
    plan.from = parameters.time("from", false, 0);
    plan.to = parameters.time("to", true, 0);
    const std::int64_t columns = parameters.count("columns", 1, 10000, 1000);
    if (plan.satellites.empty() || keys.empty())
        parameters.fail("give a satellite and a key");
    for (const std::string& key : keys)
        if (const auto column = archive::numericColumn(key))
            plan.columns.push_back(*column);
        else
            parameters.fail("\"" + key + "\" is not a numeric value of the records");
    if (plan.to < plan.from)
        parameters.fail("the range ends before it starts");
    // Each pair of satellite and key is a lookup of its own, so the product is bounded: 8
    // satellites with 5 keys just pass.
    if (plan.satellites.size() * keys.size() > 40)
        parameters.fail("at most 40 series at once");
    // Comes before the arithmetic, which relies on `to` not lying before `from`.
    if (!parameters.error().empty())
        return parameters.error();

    // Columns of equal width from `from`; (to - from) / columns + 1 keeps within 64 bits.
    plan.step = (plan.to - plan.from) / columns + 1;
    plan.start = plan.from;
    // Buckets cannot be split, so a column narrower than one is read from the archive, as is
    // everything while the summary is still being filled.
    plan.summarised = context.summary && context.summary->complete() && plan.step >= SeriesSummary::kBucketNs;
    if (plan.summarised) {
        // Whole buckets a column, from the bucket that holds `from`.
        plan.bucketsPerColumn = (plan.step + SeriesSummary::kBucketNs - 1) / SeriesSummary::kBucketNs;
        plan.step = plan.bucketsPerColumn * SeriesSummary::kBucketNs;
        // Moves back to the edge of a bucket, so the first column may begin before `from`. The
        // answer's "from" is this start.
        plan.start = bucketOf(plan.from) * SeriesSummary::kBucketNs;
    }
    return {};
}

// One series: its names, limits, and per time of the answer its least, greatest and frames
// (null and 0 where it has none).
void appendSeries(std::string& out, const Series& one, const std::set<std::int64_t>& indexes,
                  const ApiContext& context)
{
    out += "{\"satellite\":";
    appendJsonString(out, one.satellite);
    out += ",\"key\":";
    appendJsonString(out, archive::kNumericColumns[one.column]);
    out += ",\"label\":";
    appendJsonString(out, columnInfo()[one.column].label);
    out += ",\"unit\":";
    appendJsonString(out, columnInfo()[one.column].unit);
    if (const limits::Table* table = limitsOf(context, one.satellite); table && (*table)[one.column].any()) {
        out += ",\"limits\":";
        appendLimit(out, (*table)[one.column]);
    }
    for (const auto& [name, member] : {std::pair{"min", &archive::SeriesColumn::minimum},
                                       std::pair{"max", &archive::SeriesColumn::maximum}}) {
        out += ",\"";
        out += name;
        out += "\":[";
        // `c` walks this series' own columns and `i` the indexes of all the series. Both rise, so
        // one pass pairs them: with indexes 0, 3 and 7 and columns at 0 and 7, the list is a
        // number, null, a number.
        auto c = one.columns.begin();
        for (auto i = indexes.begin(); i != indexes.end(); ++i) {
            out += i == indexes.begin() ? "" : ",";
            if (c != one.columns.end() && c->index == *i)
                appendJsonNumber(out, (*c++).*member);
            else
                out += "null";
        }
        out += ']';
    }
    out += ",\"frames\":[";
    auto c = one.columns.begin();
    for (auto i = indexes.begin(); i != indexes.end(); ++i) {
        out += i == indexes.begin() ? "" : ",";
        // `c` moves on only where its index was met, as above; a column passed over here would put
        // every later count at 0.
        appendJsonInteger(out, c != one.columns.end() && c->index == *i ? (c++)->frames : 0);
    }
    out += "]}";
}

}  // namespace

Response seriesAnswer(const Target& target, const ApiContext& context)
{
    SeriesPlan plan;
    if (const std::string refused = planSeries(target, context, plan); !refused.empty())
        return errorResponse(400, refused);

    std::vector<Series> series;
    // The columns in which at least one series has frames. All series share this time axis, and a
    // time at which none has a frame is left out of the answer.
    std::set<std::int64_t> indexes;
    for (const std::string& satellite : plan.satellites)
        for (const std::size_t column : plan.columns) {
            std::string why;
            // Both sources must count their columns from plan.start in units of plan.step, because
            // the times below are computed from the index alone. The summary reports no error, so
            // `why` can be set by the archive's side only.
            auto found = plan.summarised ? context.summary->columns(satellite, column, bucketOf(plan.from),
                                                                    bucketOf(plan.to), plan.bucketsPerColumn)
                                         : archive::seriesColumns(context.db, satellite, column, plan.from,
                                                                  plan.to, plan.step, why);
            if (!why.empty())
                return databaseError(why);
            for (const archive::SeriesColumn& c : found)
                indexes.insert(c.index);
            series.push_back({satellite, column, std::move(found)});
        }

    Response response;
    std::string& out = response.body;
    out = "{\"from\":";
    appendJsonNumber(out, unixSeconds(plan.start));
    out += ",\"to\":";
    appendJsonNumber(out, unixSeconds(plan.to));
    out += ",\"step\":";
    appendJsonNumber(out, static_cast<double>(plan.step) / 1e9);
    out += plan.summarised ? ",\"source\":\"summary\"" : ",\"source\":\"archive\"";
    out += ",\"time\":[";
    for (auto i = indexes.begin(); i != indexes.end(); ++i) {
        out += i == indexes.begin() ? "" : ",";
        // The time of a column is its beginning: with a step of 60 s, index 3 lies 180 s after the
        // start.
        appendJsonNumber(out, unixSeconds(plan.start + *i * plan.step));
    }
    out += "],\"series\":[";
    for (std::size_t s = 0; s < series.size(); ++s) {
        out += s ? "," : "";
        appendSeries(out, series[s], indexes, context);
    }
    out += "]}\n";
    return response;
}

namespace {

struct TrackPosition {
    std::int64_t ns;
    Position where;
};

// The satellites and range of a tracks request, or its refusal's reason.
std::string tracksRequest(const Target& target, std::vector<std::string>& satellites, std::int64_t& from,
                          std::int64_t& to)
{
    // `satellites`, `from` and `to` are filled even where a reason is returned; they mean
    // something only when it is empty.
    Parameters parameters(target, {"satellite", "from", "to"});
    satellites = parameters.list("satellite");
    if (!parameters.has("from") || !parameters.has("to"))
        parameters.fail("give the range: from and to");
    from = parameters.time("from", false, 0);
    to = parameters.time("to", true, 0);
    if (satellites.empty())
        parameters.fail("give a satellite");
    return parameters.error();
}

void appendLastPosition(std::string& out, const TrackPosition& last)
{
    // Begins with a comma, so it can only follow another member of an object.
    out += ",\"last\":{\"time\":";
    appendJsonNumber(out, unixSeconds(last.ns));
    out += ",\"latitude\":";
    appendJsonNumber(out, last.where.latitude);
    out += ",\"longitude\":";
    appendJsonNumber(out, last.where.longitude);
    out += ",\"altitude\":";
    appendJsonNumber(out, last.where.altitude);
    out += '}';
}

}  // namespace

// Collects each satellite's positions and gives the same times to a PassFinder, then cuts the list
// of positions by the passes found. A position outside all of them is not written as a point,
// though it can still be the "last" one.
Response tracksAnswer(const Target& target, const ApiContext& context)
{
    std::vector<std::string> satellites;
    std::int64_t from = 0, to = 0;
    if (const std::string refused = tracksRequest(target, satellites, from, to); !refused.empty())
        return errorResponse(400, refused);

    // At most this many points a satellite: a longer track keeps every n-th point of each pass
    // and its last.
    constexpr std::size_t kMostPoints = 20000;
    using Point = TrackPosition;
    Response response;
    std::string& out = response.body;
    out = "{\"tracks\":[";
    for (std::size_t s = 0; s < satellites.size(); ++s) {
        const std::string& satellite = satellites[s];
        std::vector<Point> points;
        std::vector<passes::Pass> found;
        passes::PassFinder finder(std::nullopt, [&](const passes::Pass& pass) { found.push_back(pass); });
        std::string why;
        const bool read = archive::trackPoints(
            context.db, satellite, from, to,
            [&](const archive::TrackPoint& p) {
                // Comparing with the point before is enough only while the points come in order of
                // time, which the walk through the passes needs as well.
                if (!points.empty() && points.back().ns == p.utcNs)
                    return;  // the same beacon heard by another station
                points.push_back({p.utcNs, {p.latitude, p.longitude, p.altitude}});
                // The stations together: a track is where the satellite was, whoever heard it.
                finder.add({satellite, "", passes::Instant(std::chrono::nanoseconds(p.utcNs))});
            },
            why);
        if (!read)
            return databaseError(why);
        // Comes before the sort, since it can still hand over a pass through the callback.
        finder.finish();
        std::sort(found.begin(), found.end(),
                  [](const passes::Pass& a, const passes::Pass& b) { return a.aos < b.aos; });
        // 45000 points give 45000 / 20000 + 1 = 3, so each third one is kept. Up to 19999 points
        // the stride is 1 and nothing is thinned.
        const std::size_t stride = points.size() / kMostPoints + 1;

        out += s ? ",{\"satellite\":" : "{\"satellite\":";
        appendJsonString(out, satellite);
        out += ",\"passes\":[";
        auto point = points.begin();
        for (std::size_t p = 0; p < found.size(); ++p) {
            const std::int64_t aos = found[p].aos.time_since_epoch().count();
            const std::int64_t los = found[p].los.time_since_epoch().count();
            // `point` moves forward only, through all the passes in turn, which is why they had to
            // be sorted by their start. Points from aos to los, both included, belong to a pass.
            while (point != points.end() && point->ns < aos)
                ++point;
            out += p ? ",{\"aos\":" : "{\"aos\":";
            appendJsonNumber(out, unixSeconds(aos));
            out += ",\"los\":";
            appendJsonNumber(out, unixSeconds(los));
            out += ",\"points\":[";
            bool first = true;
            for (std::size_t n = 0; point != points.end() && point->ns <= los; ++point, ++n) {
                // `n` starts at 0 in each pass, so its first point is kept, and this test keeps
                // its last: 8 points at a stride of 3 give the numbers 0, 3, 6 and 7. The drawn
                // track thus reaches both ends of the pass.
                const bool last = point + 1 == points.end() || (point + 1)->ns > los;
                if (n % stride != 0 && !last)
                    continue;
                out += first ? "[" : ",[";
                first = false;
                appendJsonNumber(out, unixSeconds(point->ns));
                out += ',';
                // Five decimals of a degree are about a metre on the ground, and they keep a long
                // track's text short.
                appendJsonNumber(out, std::round(point->where.latitude * 1e5) / 1e5);
                out += ',';
                appendJsonNumber(out, std::round(point->where.longitude * 1e5) / 1e5);
                out += ',';
                appendJsonNumber(out, std::round(point->where.altitude));
                out += ']';
            }
            out += "]}";
        }
        out += ']';
        // Taken from the full list, so it is neither thinned nor rounded.
        if (!points.empty())
            appendLastPosition(out, points.back());
        out += '}';
    }
    out += "]}\n";
    return response;
}

namespace {

class ExportSource : public ChunkSource {
public:
    ExportSource(archive::Database db, const archive::Selection& selection, records::Format format)
        : m_db(std::move(db)), m_cursor(m_db.get(), selection), m_writer(format)
    {
    }
    // Fills `out` with the next piece, which ends with the line that brings it to 64 KiB or more,
    // or with the last line. The piece that comes with false still belongs to the export and may
    // be empty.
    bool next(std::string& out) override
    {
        constexpr std::size_t kChunk = 64 * 1024;
        m_out.clear();
        // Done once, within the first piece, so an export without a single line still has what
        // begin writes.
        if (!m_begun) {
            m_writer.begin(m_out);
            m_begun = true;
        }
        archive::StoredLine line;
        bool more = true;
        // The size is tested before a line is fetched; the other way round, the line fetched when
        // the piece is full would be lost. `more` turns false only when the cursor has no further
        // line.
        while (m_out.size() < kChunk && (more = m_cursor.next(line)))
            m_writer.write(m_out, line);
        // The cursor's end and its failure both stop the loop above. Throwing keeps a broken read
        // from passing for a complete export.
        if (!m_cursor.error().empty())
            throw std::runtime_error(m_cursor.error());
        out.assign(m_out.view());
        return more;
    }

private:
    // Declared before m_cursor, which is built from its pointer: members are made in this order
    // and destroyed in the reverse, so the cursor is gone before its connection closes.
    archive::Database m_db;
    archive::LineCursor m_cursor;
    LineWriter m_writer;
    records::OutputBuffer m_out;
    bool m_begun = false;
};

}  // namespace

ExportRequest exportAnswer(const Target& target, const std::string& archivePath)
{
    Parameters parameters(target, {"format", "satellite", "station", "from", "to"});
    archive::Selection selection;
    const std::optional<std::string> format = parameters.single("format");
    selection.satellites = parameters.list("satellite");
    selection.stations = parameters.list("station");
    selection.fromNs = parameters.time("from", false, selection.fromNs);
    selection.toNs = parameters.time("to", true, selection.toNs);
    // The format has no default; leaving it out is a fault like a wrong one.
    if (!format || (*format != "json" && *format != "csv"))
        parameters.fail("\"format\" is json or csv");
    if (!parameters.error().empty())
        return {errorResponse(400, parameters.error()), nullptr};

    // `format` surely holds a value here, since its absence was refused above.
    const bool json = *format == "json";
    Response head;
    head.contentType = json ? "application/x-ndjson; charset=utf-8" : "text/csv; charset=utf-8";
    head.headers = {{"Content-Disposition", json ? "attachment; filename=\"orvella-frames.jsonl\""
                                                 : "attachment; filename=\"orvella-frames.csv\""},
                    {"Cache-Control", "no-store"}};
    // The maker runs after this function has returned, so it holds copies of the path and the
    // selection. The head is settled before the archive is opened; a null result tells the caller
    // that the opening failed.
    return {head, [archivePath, selection, json]() -> std::unique_ptr<ChunkSource> {
                std::string why;
                archive::Database db = archive::openOurs(archivePath, why);
                if (!db)
                    return nullptr;
                return std::make_unique<ExportSource>(std::move(db), selection,
                                                      json ? records::Format::Json : records::Format::Csv);
            }};
}

}  // namespace orvella::serve
