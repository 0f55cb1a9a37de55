// One log line through LineDecoder and every writer, with every option and with limits and
// without, and checks that each
// record parses as its format says: a JSON object, a CSV row of the header's cells, a point of
// line protocol, a text report of one line per value. The writers' every write is checked
// against the room they reserved (this target is built with ORVELLA_CHECKED_WRITES).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "limits/limits.h"
#include "logs/line_reader.h"
#include "records/line_report.h"
#include "records/record_limits.h"
#include "records/report_writer.h"
#include "tests/support/record_checks.h"
#include "text/utf8.h"

namespace {

using namespace orvella::logs;
using namespace orvella::records;
using namespace orvella::text;

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::size_t count(std::string_view text, char c)
{
    std::size_t n = 0;
    for (char x : text)
        n += x == c ? 1 : 0;
    return n;
}

void checkRecord(Format format, std::string_view header, std::string_view out, const LineRecord& record,
                 std::string_view station, bool look)
{
    switch (format) {
    case Format::Json:
        check(out.ends_with('\n') && count(out, '\n') == 1);
        check(orvella::checks::JsonReader::isValue(out.substr(0, out.size() - 1)));
        break;
    case Format::Csv: {
        std::size_t size = 0;
        const auto headerCells = orvella::checks::csvRecordCells(header, size);
        check(headerCells && size == header.size());
        const auto cells = orvella::checks::csvRecordCells(out, size);
        check(cells && *cells == *headerCells && size == out.size());
        break;
    }
    case Format::Influx:
        if (record.outcome == orvella::Outcome::NotAFrame || (!record.hasTime() && !record.received)) {
            check(out.empty());
        } else {
            check(out.ends_with('\n') && count(out, '\n') == 1);
            check(orvella::checks::isLinePoint(out.substr(0, out.size() - 1), "orvella_beacon", "satellite"));
        }
        break;
    case Format::Text:
        // The heading, the reception time, the station, one line per value and three each for
        // the position and the look angles, all of it text that a terminal shows as it stands.
        check(out.ends_with('\n'));
        check(orvella::checks::isTerminalText(out));
        check(count(out, '\n') == 1 + (record.received ? 1 : 0) + (station.empty() ? 0 : 1) +
                                      record.membersSet + (record.position ? 3 : 0) + (look ? 3 : 0));
        break;
    }
}

// Limits on every key whose texts are as long as limits get, so that a record with values out of
// limits takes all the room there is; ORVE1 has entries of its own.
const orvella::limits::LimitSet& limitSet()
{
    static const orvella::limits::LimitSet set = [] {
        std::string toml = "[limits]\n";
        for (const std::string_view key : orvella::limits::kKeys)
            toml += std::string(key) +
                    " = { red_low = -123456789.12345679, yellow_low = -0.000000000000000123456789, "
                    "yellow_high = 1.2345678901234567e-300, red_high = 1.7976931348623157e308 }\n";
        toml += "[satellite.ORVE1.limits]\nbattery_voltage = { yellow_low = 10, yellow_high = 12 }\n"
                "x = { red_high = 0 }\n";
        auto loaded = orvella::limits::parse(toml, "fuzz.toml");
        check(loaded.limits.has_value());
        return std::move(*loaded.limits);
    }();
    return set;
}

}  // namespace

// The first byte chooses the file's name, the station and (bit 8) its location; with its bit 4 set, both come
// from the input, each ended by a NUL byte: any bytes as the name, made valid UTF-8 as orvella-decode makes
// it, and a station where it is one that --station takes. The rest is the line, cut at a line end as the
// reader cuts it, and too long to be kept beyond the reader's bound.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // The text up to the next NUL byte (all the rest without one), taken off `rest`.
    const auto field = [&rest] {
        const std::string_view text = rest.substr(0, rest.find('\0'));
        rest.remove_prefix(std::min(rest.size(), text.size() + 1));
        return text;
    };
    std::string fileName(data[0] & 1 ? std::string_view("-")
                                     : std::string_view("st\xc3\xa4tion, \"A\"\\ 1.log"));
    // No station, or one with every character the formats escape, ending in a backslash.
    std::string_view station = data[0] & 2 ? std::string_view("K\xc3\xa4 ,=\"x\"\\") : std::string_view();
    if (data[0] & 4) {
        fileName = sanitizeUtf8(field());
        station = field();
        if (!orvella::checks::isTerminalText(station) || station.find('\n') != std::string_view::npos)
            station = {};
    }
    const std::string_view file = fileName;
    const std::string_view line = rest.substr(0, rest.find_first_of("\r\n"));
    const bool tooLong = line.size() > LineReader::kMaxKept;

    RecordLimits checker(limitSet());
    // With bit 8, a station's location: the records with a position get the look angles.
    const bool located = (data[0] & 8) != 0;
    const orvella::geodesy::Station kiruna({67.857, 20.964, 390});
    for (const Format format : {Format::Text, Format::Json, Format::Csv, Format::Influx})
        for (const bool received : {false, true})
            for (const bool limits : {false, true}) {
                LineDecoder decoder(received, format != Format::Text);
                const LineRecord& record = tooLong ? decoder.tooLong() : decoder.decodeUtf8(line);
                const auto writer = makeWriter(format, limits, located);
                OutputBuffer header;
                writer->begin(header);
                OutputBuffer out;
                // --all only lets a line that is no frame reach the writer, as here every line does.
                LineContext where{file, 1, station};
                if (located && record.point)
                    where.look = kiruna.recordedLook(*record.point);
                if (limits) {
                    (void)checker.check(record);
                    where.limits = &checker;
                }
                writer->write(out, where, record);
                checkRecord(format, header.view(), out.view(), record, station, where.look.has_value());
            }
    return 0;
}
