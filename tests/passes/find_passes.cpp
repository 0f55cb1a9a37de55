// The pass finder on station logs, for the comparison with the passes the sample logs'
// generator made (tests/passes/sample_passes_test.py).
//   find_passes [--gap=SECONDS] NAME LAT,LON,ALT LOG [NAME LAT,LON,ALT LOG]...
// Each log's lines (with reception times) are decoded as orvella-decode decodes them, the
// frames with a time go to the finder by their true UTC, with the elevation from the station.
// Writes a JSON object a line for each pass: satellite, station, aos_ns and los_ns (nanoseconds
// since 1970), frames, frames per outcome, the least and greatest battery voltage, the highest
// elevation.
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geodesy/position.h"
#include "limits/limits.h"
#include "passes/pass_finder.h"
#include "records/line_report.h"
#include "records/record_limits.h"
#include "text/utf8.h"
#include "timescale/clocks.h"

namespace {

using namespace orvella;

std::string number(double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return {text, result.ptr};
}

// A JSON string: a bit error may give the satellite a quote or a backslash.
std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

void writePass(const passes::Pass& pass)
{
    const std::size_t battery = *limits::keyIndex("battery_voltage");
    std::cout << R"({"satellite":)" << jsonString(pass.satellite) << R"(,"station":)"
              << jsonString(pass.station) << R"(,"aos_ns":)" << pass.aos.time_since_epoch().count()
              << R"(,"los_ns":)" << pass.los.time_since_epoch().count() << R"(,"frames":)" << pass.frames
              << R"(,"full":)" << pass.framesOf(Outcome::Full) << R"(,"no_housekeeping":)"
              << pass.framesOf(Outcome::NoHousekeeping) << R"(,"stopped":)" << pass.framesOf(Outcome::Stopped)
              << R"(,"battery_voltage":[)" << number(pass.minimum[battery]) << ','
              << number(pass.maximum[battery]) << R"(],"max_elevation":)"
              << (pass.maxElevation ? number(*pass.maxElevation) : "null") << "}\n";
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::optional<std::chrono::nanoseconds> gap;
    if (!args.empty() && args[0].starts_with("--gap=")) {
        gap = std::chrono::seconds(std::stoll(std::string(args[0].substr(6))));
        args.erase(args.begin());
    }
    if (args.empty() || args.size() % 3 != 0) {
        std::cerr << "usage: find_passes [--gap=SECONDS] NAME LAT,LON,ALT LOG...\n";
        return 2;
    }
    passes::PassFinder finder(gap, writePass);
    records::LineDecoder decoder(true);
    const std::size_t x = *limits::keyIndex("x"), y = *limits::keyIndex("y"), z = *limits::keyIndex("z");
    for (std::size_t at = 0; at < args.size(); at += 3) {
        const std::string_view station = args[at];
        const auto location = geodesy::parseStationLocation(args[at + 1]);
        if (!location.location) {
            std::cerr << "find_passes: " << location.error << '\n';
            return 2;
        }
        const geodesy::Station site(*location.location);
        std::ifstream log{std::string(args[at + 2])};
        if (!log) {
            std::cerr << "find_passes: cannot read " << args[at + 2] << '\n';
            return 2;
        }
        std::string line;
        while (std::getline(log, line)) {
            const records::LineRecord& record = decoder.decodeUtf8(line);
            if (record.outcome == Outcome::NotAFrame || !record.hasTime())
                continue;
            std::string satellite;
            text::appendUtf8(satellite, record.text(kFields[0].slot));
            const limits::Values values = records::valuesOf(record);
            const auto look = site.look({values[x], values[y], values[z]});
            finder.add({.satellite = satellite,
                        .station = station,
                        .time = timescale::UtcClock::to_sys(record.exactUtc()),
                        .outcome = record.outcome,
                        .values = &values,
                        .states = nullptr,
                        .elevation = look ? std::optional<double>(look->elevation) : std::nullopt});
        }
    }
    finder.finish();
    return std::cout.flush() ? 0 : 1;
}
