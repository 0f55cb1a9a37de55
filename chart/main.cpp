// orvella-chart: the voltages and temperatures of beacon logs and archives over UTC time, per
// satellite, as a picture or in a window.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <getopt.h>

#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QTimer>

#include "archive/archive_reader.h"
#include "chart/archive_samples.h"
#include "chart/chart_file.h"
#include "chart/log_input.h"
#include "chart/standard_output.h"
#include "chart/telemetry_chart.h"
#include "chart/time_option.h"
#include "limits/limits.h"
#include "orvella_version.h"
#include "qtstart/runtime_dir_warning.h"
#include "text/terminal_text.h"

namespace {

using namespace orvella::chart;
using orvella::text::terminalSafe;

constexpr char kUsage[] =
    "Usage: orvella-chart [OPTIONS] [FILE...]\n"
    "Chart the battery and bus voltages and the five temperatures of Orvella beacon logs over\n"
    "UTC time, a row of panels per satellite. Each FILE (standard input when there is none, or\n"
    "for FILE -) holds JSON Lines of orvella-decode, the beacon lines themselves (with or\n"
    "without reception times before them), or is an archive of orvella-decode --archive.\n"
    "\n"
    "  -o, --output=FILE     write the chart to FILE instead of showing it in a window: PNG,\n"
    "                        SVG or JPEG by its ending (.png, .svg, .jpg, .jpeg)\n"
    "      --size=WxH        the chart's size in pixels (default 1200x800; taller where the\n"
    "                        satellites' rows need it)\n"
    "      --satellite=LIST  only these satellites, by the Satellite box's text: ORVE1,ORVE2\n"
    "      --from=TIME       only frames at or after TIME, an ISO 8601 date or time, in UTC\n"
    "      --to=TIME         unless a zone is given: 2011-01-27, 2011-01-27T06:00+02:00 (a date\n"
    "                        alone for --to takes that whole day)\n"
    "      --received        put the reception time on the axis instead of the frame's UTC\n"
    "                        time (lines without one are left out)\n"
    "      --gap=DURATION    break a line where frames are further apart than DURATION (90s,\n"
    "                        15m, 2h, 1d; default ten times the usual spacing)\n"
    "      --values=LIST     only these quantities, by their record keys: battery_voltage,...\n"
    "      --limits=FILE     shade the limits of FILE and mark the values out of them (default\n"
    "                        $XDG_CONFIG_HOME/orvella/limits.toml, where it exists)\n"
    "      --follow          in the window, follow the last file by its name as it grows\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "In the window: drag across a panel to zoom in on that time, or turn the wheel; pan with\n"
    "the middle or right button, Shift+drag or the arrow keys; + and - zoom; Home, Escape, 0\n"
    "or the button reset the view. Point at a line for its value, or step with , and . (and\n"
    "between lines with [ and ]).\n"
    "\n"
    "Exit status: 0 when a frame was charted, 1 when there was none (\"no frames\"), 2 on a\n"
    "usage error, a bad limits file, a file that cannot be read or a chart that cannot be\n"
    "written.\n";

struct Options {
    std::string output;
    int width = 1200;
    int height = 800;
    bool follow = false;
    bool received = false;
    std::optional<double> gap;
    std::string limits;
    Selection selection;
    std::vector<std::string> files;
};

// The comma-separated names of a list option, none of them empty.
std::optional<std::vector<std::string>> listOf(std::string_view text)
{
    std::vector<std::string> names;
    for (;;) {
        const std::size_t comma = text.find(',');
        names.emplace_back(text.substr(0, comma));
        if (names.back().empty())
            return std::nullopt;
        if (comma == std::string_view::npos)
            return names;
        text.remove_prefix(comma + 1);
    }
}

void complain(const std::string& what)
{
    // File names and option texts come from outside: no escape sequence reaches the terminal.
    std::fprintf(stderr, "orvella-chart: %s\n", orvella::text::terminalSafe(what).c_str());
}

int usageError(const std::string& what)
{
    complain(what);
    std::fprintf(stderr, "Try 'orvella-chart --help' for more information.\n");
    return 2;
}

// The size option's WIDTHxHEIGHT, each from 200 to 10000 pixels.
std::optional<std::pair<int, int>> sizeOf(const char* text)
{
    int w = 0, h = 0;
    char end = 0;
    if (std::sscanf(text, "%dx%d%c", &w, &h, &end) != 2 || w < 200 || h < 200 || w > 10000 || h > 10000)
        return std::nullopt;
    return std::pair{w, h};
}

// The channels of a list of their record keys; nullopt where the list is not one, or names a key
// that is not charted.
std::optional<std::array<bool, kChannelCount>> channelsOf(const char* text)
{
    const auto keys = listOf(text);
    if (!keys)
        return std::nullopt;
    std::array<bool, kChannelCount> chosen{};
    for (const std::string& key : *keys) {
        bool found = false;
        for (std::size_t i = 0; i < kChannelCount; ++i)
            if (kChannels[i].field->key == key)
                found = chosen[i] = true;
        if (!found)
            return std::nullopt;
    }
    return chosen;
}

// Every charted key, for a usage message: "battery_voltage,bus_5v_voltage,...".
std::string channelKeys()
{
    std::string all;
    for (const Channel& channel : kChannels)
        all += (all.empty() ? "" : ",") + std::string(channel.field->key);
    return all;
}

enum { Size = 256, Follow, Satellite, From, To, Received, Gap, Values, Limits };

// Takes one option `c` with its value (null for none) into `options`; `given` is the argument
// as given, for the messages. 0 to go on, else the exit status (-1: exit 0 after help or
// version).
int takeOption(int c, const char* value, const char* given, Options& options)
{
    switch (c) {
    case 'o':
        options.output = value;
        return options.output.empty() ? usageError("option '-o' needs a file name") : 0;
    case Size: {
        const auto size = sizeOf(value);
        if (!size)
            return usageError(std::string("size '") + value + "': use WIDTHxHEIGHT, 200 to 10000 pixels");
        std::tie(options.width, options.height) = *size;
        return 0;
    }
    case Follow:
        options.follow = true;
        return 0;
    case Satellite: {
        const auto names = listOf(value);
        if (!names)
            return usageError(std::string("satellites '") + value + "': use names separated by commas");
        options.selection.satellites.insert(names->begin(), names->end());
        return 0;
    }
    case From:
    case To: {
        const auto time = parseTimeOption(value, c == To);
        if (!time)
            return usageError(std::string(c == From ? "--from" : "--to") + " '" + value +
                              "': use an ISO 8601 date or time, 2011-01-27 or 2011-01-27T06:00:00Z");
        (c == From ? options.selection.from : options.selection.to) = time;
        return 0;
    }
    case Received:
        options.received = true;
        return 0;
    case Gap:
        options.gap = parseDuration(value);
        return options.gap
                   ? 0
                   : usageError(std::string("gap '") + value + "': use a duration, 90s, 15m, 2h or 1d");
    case Values: {
        const auto chosen = channelsOf(value);
        if (!chosen)
            return usageError(std::string("values '") + value + "': use keys from " + channelKeys());
        options.selection.channels = *chosen;
        return 0;
    }
    case Limits:
        options.limits = value;
        return options.limits.empty() ? usageError("option '--limits' needs a file name") : 0;
    case 'h':
    case 'V':
        if (const int status = writeStandardOutput(c == 'h' ? kUsage : "orvella-chart " ORVELLA_VERSION "\n"))
            return status;
        return -1;
    case ':':
        return usageError(std::string("option '") + given + "' needs a value");
    default:
        return usageError(std::string("unknown option '") + given + "'");
    }
}

// 0 to go on, else the exit status (-1: exit 0 after help or version).
int parseOptions(int argc, char** argv, Options& options)
{
    const option table[] = {{"output", required_argument, nullptr, 'o'},
                            {"size", required_argument, nullptr, Size},
                            {"follow", no_argument, nullptr, Follow},
                            {"satellite", required_argument, nullptr, Satellite},
                            {"from", required_argument, nullptr, From},
                            {"to", required_argument, nullptr, To},
                            {"received", no_argument, nullptr, Received},
                            {"gap", required_argument, nullptr, Gap},
                            {"values", required_argument, nullptr, Values},
                            {"limits", required_argument, nullptr, Limits},
                            {"help", no_argument, nullptr, 'h'},
                            {"version", no_argument, nullptr, 'V'},
                            {}};
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":o:hV", table, nullptr)) != -1;)
        if (const int status = takeOption(c, optarg, argv[optind - 1], options))
            return status;
    if (options.selection.from && options.selection.to && *options.selection.from > *options.selection.to)
        return usageError("--from is after --to");
    if (!options.output.empty() && !chartFormatOf(QFile::decodeName(options.output.c_str())))
        return usageError("output '" + terminalSafe(options.output) + "': the name must end in " +
                          chartFormatEndings().toStdString());
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);
    if (options.files.empty())
        options.files.emplace_back("-");
    return 0;
}

// The environment the chart needs, set before Qt starts; 0, else the exit status.
int prepareEnvironment(bool toFile)
{
    // The time axis shows UTC, whatever the local zone.
    setenv("TZ", "UTC", 1);
    tzset();
    if (toFile && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);  // a picture needs no display, nor a live one
    // Without one, Qt would abort with a page about its platform plugins.
    if (!toFile && !std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY")) {
        complain("no display to show the chart on (DISPLAY is not set); write it to a file with -o FILE");
        return 2;
    }
    return 0;
}

// Limits: a bad file named by --limits stops the chart before it reads anything (false); a bad
// default file is told of, and the chart is drawn without limits, as the window does. The
// default file is read only where it is a regular file, so that the chart starts at once.
bool loadLimits(const Options& options, std::optional<orvella::limits::LimitSet>& limitSet)
{
    if (!options.limits.empty()) {
        auto loaded = orvella::limits::load(options.limits, orvella::limits::Opening::AsNamed);
        if (loaded.error) {
            complain(loaded.error->message());
            return false;
        }
        limitSet = std::move(loaded.limits);
    } else if (const auto file = orvella::limits::defaultFile()) {
        auto loaded = orvella::limits::load(*file, orvella::limits::Opening::RegularFile);
        if (loaded.error)
            complain(loaded.error->message() + " (charted without limits)");
        else
            limitSet = std::move(loaded.limits);
    }
    return true;
}

// The inputs read into `data`: whether one could not be read, and those that read on in the
// window (standard input and the followed file) as they grow.
struct Inputs {
    bool unreadable = false;
    std::vector<std::unique_ptr<LogInput>> live;
};

Inputs readInputs(const Options& options, bool toFile, ChartData& data)
{
    Inputs inputs;
    const auto onSample = [&data](const Sample& sample) { data.add(sample); };
    const bool following = options.follow && !toFile;
    for (std::size_t f = 0; f < options.files.size(); ++f) {
        const std::string& name = options.files[f];
        if (name != "-" && orvella::archive::looksLikeArchive(name)) {
            // An archive is read once, through its indexes.
            if (const std::string reason =
                    readArchiveSamples(name, options.selection, options.received, onSample);
                !reason.empty()) {
                complain(name + ": " + reason);
                inputs.unreadable = true;
            }
            continue;
        }
        const bool follow = following && f + 1 == options.files.size();
        const bool standardInput = name == "-";
        // A followed file read again from its start takes the chart back to what came before it.
        const auto onReread = [&data, before = follow ? data : ChartData()] { data = before; };
        auto input = std::make_unique<LogInput>(name, follow, !toFile && (follow || standardInput),
                                                options.received, onSample, complain, onReread);
        input->read();
        inputs.unreadable = inputs.unreadable || input->failed();
        if (!input->ended())
            inputs.live.push_back(std::move(input));
    }
    return inputs;
}

// Writes the chart to the file of -o: the exit status.
int writePicture(TelemetryChart& chart, const Options& options, bool unreadable)
{
    // Rows of panels enough to read: a picture of many satellites grows taller.
    chart.resize(options.width, std::max(options.height, chart.neededHeight()));
    // Drawn without being shown: a shown window would ask the platform for size hints,
    // which the offscreen one answers with a warning.
    const auto format = chartFormatOf(QFile::decodeName(options.output.c_str()));
    if (const std::string reason = writeChartFile(chart, options.output, *format); !reason.empty()) {
        complain(terminalSafe(options.output + ": " + reason));
        return 2;
    }
    return unreadable ? 2 : 0;
}

// Shows the chart in its window until it is closed, reading on the live inputs: the exit status.
int showWindow(QApplication& app, TelemetryChart& chart, const ChartData& data,
               std::vector<std::unique_ptr<LogInput>>& live)
{
    // The layout sets the window no minimum size: a minimum size set on a shown window is told
    // to the platform, which the offscreen one answers with a warning; a chart may be small.
    chart.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    chart.show();
    // Standard input and the followed file, looked at a few times a second: the window stays
    // responsive, and a rotation, truncation or rewrite of the file is seen within that time.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        try {
            bool any = false;
            for (const auto& input : live)
                any = input->read() || any;
            if (any)
                chart.plot(data);
            if (std::all_of(live.begin(), live.end(), [](const auto& input) { return input->ended(); }))
                poll.stop();
        } catch (const std::exception& error) {
            complain(std::string("cannot follow on: ") + error.what());
            poll.stop();
        }
    });
    if (!live.empty())
        poll.start(orvella::logs::FileWatch::kPollMilliseconds);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const int status = parseOptions(argc, argv, options))
        return status < 0 ? 0 : status;
    const bool toFile = !options.output.empty();
    if (const int status = prepareEnvironment(toFile))
        return status;
    std::optional<orvella::limits::LimitSet> limitSet;
    if (!loadLimits(options, limitSet))
        return 2;
    const orvella::limits::LimitSet* limits = limitSet ? &*limitSet : nullptr;

    orvella::app::leaveOutRuntimeDirWarning();
    QApplication app(argc, argv);
    ChartData data(options.selection, limits);
    Inputs inputs = readInputs(options, toFile, data);
    if (data.empty() && inputs.live.empty()) {
        if (inputs.unreadable)
            return 2;
        complain("no frames");
        return 1;
    }

    ChartStyle style;
    style.gap = options.gap;
    style.limits = limits;
    style.timeTitle = options.received ? QStringLiteral("Reception time (UTC)") : QStringLiteral("UTC");
    TelemetryChart chart(QStringLiteral("Orvella beacon telemetry"), style);
    chart.resize(options.width, options.height);
    chart.plot(data);
    if (toFile)
        return writePicture(chart, options, inputs.unreadable);
    return showWindow(app, chart, data, inputs.live);
}
