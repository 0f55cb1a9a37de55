#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

#include <getopt.h>

#include "cli/alarm_actions.h"
#include "cli/feed.h"
#include "cli/record_store.h"
#include "orvella_version.h"
#include "text/utf8.h"

namespace orvella::cli {
namespace {

using records::Format;
using text::decodeUtf8;

// One row per option: getopt_long's table and the help text are both made from these rows.
// `apply` returns an error message for a value it does not accept, else empty.
struct OptionRow {
    const char* name;
    char shortName;     // 0 for none
    const char* value;  // the value's name in the help, nullptr for an option without one
    const char* help;
    std::string (*apply)(Options& options, std::string_view value);
};

std::string applyFormat(Options& options, std::string_view value)
{
    constexpr std::pair<std::string_view, Format> kFormats[] = {
        {"text", Format::Text}, {"json", Format::Json}, {"csv", Format::Csv}, {"influx", Format::Influx}};
    options.geojson = value == "geojson";
    if (options.geojson)
        value = "json";
    for (const auto& [name, format] : kFormats)
        if (value == name) {
            options.format = format;
            options.formatGiven = true;
            return {};
        }
    return "unknown format '" + std::string(value) + "': use text, json, csv, influx or geojson";
}

// A control character in words, with its code point: "a tab (U+0009)".
std::string controlInWords(char16_t c)
{
    constexpr std::pair<char16_t, std::string_view> kWords[] = {
        {0x07, "a bell"},
        {0x08, "a backspace"},
        {0x09, "a tab"},
        {0x0A, "a line feed"},
        {0x0B, "a vertical tab"},
        {0x0C, "a form feed"},
        {0x0D, "a carriage return"},
        {0x1B, "an escape"},
        {0x7F, "a delete character"},
        {0x85, "a next line"},
        {0x9B, "a control sequence introducer"},
    };
    std::string words = "a control character";
    for (const auto& [code, name] : kWords)
        if (code == c)
            words = name;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
    return words + " (U+" + hex + ")";
}

// A station's name goes into every record and the line protocol's tags: text without control
// characters, which no format could carry as they stand.
std::string applyStation(Options& options, std::string_view value)
{
    if (value.empty())
        return "the station's name is empty";
    std::u16string text;
    if (!decodeUtf8(value, text))
        return "the station's name is not valid UTF-8";
    const auto control = std::find_if(text.begin(), text.end(),
                                      [](char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); });
    if (control != text.end())
        return "the station's name holds " + controlInWords(*control) +
               ": use a name without control characters";
    options.station = value;
    return {};
}

std::string applyStationLocation(Options& options, std::string_view value)
{
    geodesy::StationLocation parsed = geodesy::parseStationLocation(value);
    if (!parsed.location)
        return "the station's location: " + parsed.error;
    options.stationLocation = parsed.location;
    return {};
}

// Seconds, a plain decimal number above 0 and at most a year.
std::string applyGap(Options& options, std::string_view value)
{
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(value.data(), value.data() + value.size(), seconds, std::chars_format::fixed);
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() || !(seconds > 0) ||
        seconds > 366 * 86400.0)
        return "the gap '" + std::string(value) + "' is not a number of seconds above 0 and at most a year";
    options.gap = std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
    return {};
}

std::string applyArchive(Options& options, std::string_view value)
{
    if (!archiveBuilt())
        return "this build has no archive";
    if (value.empty())
        return "the archive needs a file name";
    options.archive = value;
    return {};
}

// The frames to take: the satellites by name, the times as orvella-chart reads them.
std::string applySatellites(Options& options, std::string_view value)
{
    for (std::size_t start = 0; start <= value.size();) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        const std::string_view name = value.substr(start, comma - start);
        if (name.empty())
            return "satellites '" + std::string(value) + "': use names separated by commas";
        options.selection.satellites.emplace(name);
        start = comma + 1;
    }
    return {};
}

template <bool kTo>
std::string applyTime(Options& options, std::string_view value)
{
    const auto time = timescale::parseTimeOption(value, kTo);
    if (!time)
        return std::string(kTo ? "--to" : "--from") + " '" + std::string(value) +
               "': use an ISO 8601 date or time, 2011-01-27 or 2011-01-27T06:00:00Z";
    (kTo ? options.selection.to : options.selection.from) = time;
    return {};
}

std::string applyInflux(Options& options, std::string_view value)
{
    if (!feedsBuilt())
        return "this build has no InfluxDB feed";
    std::string why;
    if (influxApi(value, why).empty())
        return why;
    options.influx = value;
    return {};
}

std::string applyPostgres(Options& options, std::string_view value)
{
    if (!feedsBuilt())
        return "this build has no PostgreSQL feed";
    if (std::string why = postgresConninfoError(std::string(value)); !why.empty())
        return why;
    options.postgres = value;
    return {};
}

// A whole number from `least` to `most`, else the error to tell.
std::string readCount(std::string_view option, std::string_view value, unsigned long least,
                      unsigned long most, unsigned long& number)
{
    const char* end = value.data() + value.size();
    const auto [ptr, error] = std::from_chars(value.data(), end, number);
    if (error != std::errc() || ptr != end || number < least || number > most)
        return "option '--" + std::string(option) + "' needs a whole number from " + std::to_string(least) +
               " to " + std::to_string(most);
    return {};
}

// One command on the archive's alarms at a time.
std::string applyAlarmCommand(Options& options, Options::AlarmCommand command, std::string_view alarm)
{
    if (options.alarmCommand != Options::AlarmCommand::None)
        return "give one of --acknowledge, --shelve, --unshelve, --alarm-list and --alarm-history";
    options.alarmCommand = command;
    options.alarm = alarm;
    return {};
}

// A comment and a user's name go into the archive and every format's records: valid UTF-8.
std::string applyText(std::string& into, std::string_view what, std::string_view value)
{
    std::u16string text;
    if (!decodeUtf8(value, text))
        return std::string(what) + " is not valid UTF-8";
    into = value;
    return {};
}

constexpr OptionRow kOptions[] = {
    {"format", 0, "FORMAT",
     "text (the default), json (JSON Lines), csv (RFC 4180), influx (InfluxDB line protocol) or geojson "
     "(the ground track)",
     applyFormat},
    {"all", 0, nullptr, "also report the lines that are not beacon frames",
     [](Options& o, std::string_view) { return o.all = true, std::string(); }},
    {"follow", 0, nullptr, "wait for more at the end of the last file, like tail -F",
     [](Options& o, std::string_view) { return o.follow = true, std::string(); }},
    {"received", 0, nullptr,
     "a line may also be a reception time (ISO 8601 or Unix seconds), a blank, a frame",
     [](Options& o, std::string_view) { return o.received = true, std::string(); }},
    {"limits", 0, "FILE", "check every frame against the limits in FILE (TOML, see orvella-decode(1))",
     [](Options& o, std::string_view file) {
         return file.empty() ? std::string("option '--limits' needs a file name")
                             : (o.limits = file, std::string());
     }},
    {"alarms", 0, nullptr, "write only the frames with a value out of limits (needs --limits)",
     [](Options& o, std::string_view) { return o.alarms = true, std::string(); }},
    {"alarm-events", 0, nullptr,
     "write one record per change of an alarm's state (the limits file's rules applied) instead of one per "
     "frame (needs --limits)",
     [](Options& o, std::string_view) { return o.alarmEvents = true, std::string(); }},
    {"archive", 0, "FILE",
     "store the frames in an SQLite archive (made if missing), and records on standard output only with "
     "--format",
     applyArchive},
    {"station", 0, "NAME",
     "the receiving station's name, added to every record; of an archive, only its frames", applyStation},
    {"satellite", 0, "LIST", "only the frames of these satellites: ORVE1,ORVE2", applySatellites},
    {"from", 0, "TIME",
     "only frames at or after TIME (their UTC), an ISO 8601 date or time, in UTC unless a zone follows",
     applyTime<false>},
    {"to", 0, "TIME", "only frames at or before TIME; a date alone takes its whole day", applyTime<true>},
    {"station-location", 0, "LAT,LON,ALT",
     "the station's place (67.857,20.964,390): records add the elevation, azimuth and range",
     applyStationLocation},
    {"passes", 0, nullptr, "write a record per pass of each satellite at the station, not per frame",
     [](Options& o, std::string_view) { return o.passes = true, std::string(); }},
    {"gap", 0, "SECONDS", "with --passes: a pass ends at a longer gap (default: 10 usual spacings, >= 60 s)",
     applyGap},
    {"influx", 0, "URL",
     "also write the points to InfluxDB at URL, .../write?db=NAME (1.x) or "
     ".../api/v2/write?org=ORG&bucket=NAME (2.x); records on standard output only with --format",
     applyInflux},
    {"postgres", 0, "CONNINFO",
     "also write the frames into PostgreSQL's table orvella_frames (docs/postgresql.sql), by libpq's "
     "connection string; a frame already there is left out; records on standard output only with --format",
     applyPostgres},
    {"influx-token-file", 0, "FILE", "the InfluxDB token (2.x), or user:password (1.x), from FILE",
     [](Options& o, std::string_view file) {
         return file.empty() ? std::string("option '--influx-token-file' needs a file name")
                             : (o.influxTokenFile = file, std::string());
     }},
    {"influx-batch", 0, "POINTS",
     "points in one request, or frames in one PostgreSQL batch, at most (default 5000)",
     [](Options& o, std::string_view value) {
         unsigned long number = 0;
         std::string error = readCount("influx-batch", value, 1, 1000000, number);
         o.influxBatch = number;
         return error;
     }},
    {"feed-timeout", 0, "SECONDS",
     "how long a batch the server does not take is retried before the run ends with status 2 (default 60)",
     [](Options& o, std::string_view value) {
         unsigned long number = 0;
         std::string error = readCount("feed-timeout", value, 1, 86400, number);
         o.feedTimeout = static_cast<unsigned>(number);
         return error;
     }},
    {"acknowledge", 0, "SAT/KEY", "acknowledge an alarm of the archive (ORVE2/battery_voltage, ORVE2/stale)",
     [](Options& o, std::string_view v) {
         return applyAlarmCommand(o, Options::AlarmCommand::Acknowledge, v);
     }},
    {"shelve", 0, "SAT/KEY", "shelve an alarm of the archive until --until: its events start no action",
     [](Options& o, std::string_view v) { return applyAlarmCommand(o, Options::AlarmCommand::Shelve, v); }},
    {"unshelve", 0, "SAT/KEY", "unshelve an alarm of the archive",
     [](Options& o, std::string_view v) { return applyAlarmCommand(o, Options::AlarmCommand::Unshelve, v); }},
    {"until", 0, "TIME", "the end of a shelf: ISO 8601 with a zone, or Unix seconds",
     [](Options& o, std::string_view v) { return o.until = v, std::string(); }},
    {"comment", 0, "TEXT", "a comment kept with an acknowledgement or a shelf",
     [](Options& o, std::string_view v) { return applyText(o.comment, "the comment", v); }},
    {"user", 0, "NAME", "the name kept with an acknowledgement or a shelf (the login name by default)",
     [](Options& o, std::string_view v) { return applyText(o.user, "the user's name", v); }},
    {"on-alarm", 0, "PROGRAM",
     "start PROGRAM (directly, not through a shell) for each alarm event of a live run, the event as JSON on "
     "its standard input (needs --limits)",
     [](Options& o, std::string_view v) {
         return !actionsBuilt() ? std::string("this build has no actions")
                : v.empty()     ? std::string("option '--on-alarm' needs a program")
                                : (o.onAlarm = v, std::string());
     }},
    {"action-time-limit", 0, "SECONDS", "end an action's whole process group after SECONDS (10 by default)",
     [](Options& o, std::string_view v) {
         double seconds = 0;
         const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), seconds);
         if (error != std::errc{} || end != v.data() + v.size() || !(seconds > 0 && seconds <= 86400))
             return "the action's time limit '" + std::string(v) +
                    "' is not a number of seconds from 0 to 86400";
         o.actionTimeLimit = static_cast<long long>(seconds * 1000 + 0.5);
         return std::string();
     }},
    {"alertmanager", 0, "URL",
     "post each alarm of a live run to the Alertmanager at URL (http://localhost:9093), resolved when it "
     "returns (needs --limits)",
     [](Options& o, std::string_view v) {
         return !actionsBuilt() ? std::string("this build has no actions")
                : !v.starts_with("http://") && !v.starts_with("https://")
                    ? "the Alertmanager's URL '" + std::string(v) +
                          "' does not start with http:// or https://"
                    : (o.alertmanager = v, std::string());
     }},
    {"act-on-history", 0, nullptr,
     "start actions for the events of replayed history too: a run without --follow, frames older than their "
     "satellite's newest",
     [](Options& o, std::string_view) { return o.actOnHistory = true, std::string(); }},
    {"alarm-list", 0, nullptr, "write the archive's alarms that are active or not yet acknowledged",
     [](Options& o, std::string_view) { return applyAlarmCommand(o, Options::AlarmCommand::List, {}); }},
    {"alarm-history", 0, "SAT/KEY", "write the events of an alarm of the archive, with who acknowledged it",
     [](Options& o, std::string_view v) { return applyAlarmCommand(o, Options::AlarmCommand::History, v); }},
    {"help", 'h', nullptr, "show this help and exit",
     [](Options& o, std::string_view) { return o.help = true, std::string(); }},
    {"version", 'V', nullptr, "show the version and exit",
     [](Options& o, std::string_view) { return o.version = true, std::string(); }},
};

}  // namespace

std::string usageText()
{
    std::string text = "Usage: orvella-decode [OPTIONS] [FILE...]\n"
                       "Decode Orvella beacon lines, one per line of each FILE (or of standard input when\n"
                       "there is no FILE, or for FILE -), each line on its own. A FILE that is an archive\n"
                       "of --archive gives its frames as their lines, in time order.\n"
                       "\n";
    for (const OptionRow& row : kOptions) {
        std::string left = "  ";
        left += row.shortName ? std::string{'-', row.shortName, ',', ' '} : std::string(4, ' ');
        left += "--";
        left += row.name;
        if (row.value) {
            left += '=';
            left += row.value;
        }
        left.resize(std::max<std::size_t>(left.size() + 2, 25), ' ');
        text += left + row.help + '\n';
    }
    text += "\n"
            "Outcomes: full, no-housekeeping, stopped (a field held no number or overflowed),\n"
            "not-a-frame. Exit status: 0 when a beacon frame was found, 1 when none was,\n"
            "2 on a usage error, a file that cannot be read, a failed write or an archive that\n"
            "cannot be written. With --alarms, as grep: 0 when a frame out of limits was\n"
            "written, 1 when none was, 2 on an error.\n"
            "\n"
            "Report bugs to: " ORVELLA_BUG_ADDRESS "\n";
    return text;
}

std::string versionText()
{
    return "orvella-decode " ORVELLA_VERSION "\n"
           "Licence: proprietary, all rights reserved.\n";
}

std::string parseOptions(int argc, char** argv, Options& options)
{
    std::vector<option> table;
    std::string shortOptions = ":";  // ':' first: a missing value is told apart from an unknown option
    for (const OptionRow& row : kOptions) {
        table.push_back({row.name, row.value ? required_argument : no_argument, nullptr, row.shortName});
        if (row.shortName) {
            shortOptions += row.shortName;
            if (row.value)
                shortOptions += ':';
        }
    }
    table.push_back({});
    opterr = 0;  // the messages are our own
    for (;;) {
        int index = -1;
        const int c = getopt_long(argc, argv, shortOptions.c_str(), table.data(), &index);
        if (c == -1)
            break;
        // The option as written: the short letter, or the long name up to any '='.
        const std::string_view word = argv[optind - 1];
        const std::string written = optopt != 0 ? std::string{'-', static_cast<char>(optopt)}
                                                : std::string(word.substr(0, word.find('=')));
        // A value given to an option that takes none: GNU's getopt_long says '?', MinGW's ':'.
        if (c == ':' && word.find('=') == std::string_view::npos)
            return "option '" + written + "' needs a value";
        if (c == '?' || c == ':') {
            const std::string_view name = std::string_view(written).substr(2);
            const auto matches =
                std::count_if(std::begin(kOptions), std::end(kOptions), [&](const OptionRow& row) {
                    return std::string_view(row.name).starts_with(name);
                });
            if (optopt == 0 && matches > 1)
                return "option '" + written + "' is ambiguous";
            if (optopt == 0 && matches == 1)
                return "option '" + written + "' takes no value";
            return "unknown option '" + written + "'";
        }
        const OptionRow& row = index >= 0
                                   ? kOptions[index]
                                   : *std::find_if(std::begin(kOptions), std::end(kOptions),
                                                   [&](const OptionRow& r) { return r.shortName == c; });
        if (std::string error = row.apply(options, optarg ? optarg : ""); !error.empty())
            return error;
    }
    if (options.selection.from && options.selection.to && *options.selection.from > *options.selection.to)
        return "--from is after --to";
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);
    if (options.files.empty())
        options.files.emplace_back("-");
    return {};
}

}  // namespace orvella::cli
