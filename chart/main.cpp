// orvella-chart: the voltages and temperatures of beacon logs over UTC time, as a picture or
// in a window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <getopt.h>

#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QTimer>

#include "chart_file.h"
#include "log_input.h"
#include "standard_output.h"
#include "telemetry_chart.h"
#include "terminal_text.h"

namespace {

using namespace orvella::chart;
using orvella::beaconlog::terminalSafe;

constexpr char kUsage[] =
    "Usage: orvella-chart [OPTIONS] [FILE...]\n"
    "Chart the battery and bus voltages and the five temperatures of Orvella beacon logs over\n"
    "UTC time. Each FILE (standard input when there is none, or for FILE -) holds JSON Lines\n"
    "of orvella-decode or the beacon lines themselves.\n"
    "\n"
    "  -o, --output=FILE  write the chart to FILE instead of showing it in a window: PNG,\n"
    "                     SVG or JPEG by its ending (.png, .svg, .jpg, .jpeg)\n"
    "      --size=WxH     the chart's size in pixels (default 1200x800)\n"
    "      --follow       in the window, follow the last file as it grows\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status: 0 when a frame with a UTC time was found, 1 when none was, 2 on a usage\n"
    "error, a file that cannot be read or a chart that cannot be written.\n";

struct Options {
    std::string output;
    int width = 1200;
    int height = 800;
    bool follow = false;
    std::vector<std::string> files;
};

void complain(const std::string& what)
{
    // File names and option texts come from outside: no escape sequence reaches the terminal.
    std::fprintf(stderr, "orvella-chart: %s\n", orvella::beaconlog::terminalSafe(what).c_str());
}

int usageError(const std::string& what)
{
    complain(what);
    std::fprintf(stderr, "Try 'orvella-chart --help' for more information.\n");
    return 2;
}

// 0 to go on, else the exit status (-1: exit 0 after help or version).
int parseOptions(int argc, char** argv, Options& options)
{
    enum { Size = 256, Follow };
    const option table[] = {
        {"output", required_argument, nullptr, 'o'}, {"size", required_argument, nullptr, Size},
        {"follow", no_argument, nullptr, Follow},    {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},      {}};
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":o:hV", table, nullptr);
        if (c == -1)
            break;
        switch (c) {
        case 'o':
            options.output = optarg;
            if (options.output.empty())
                return usageError("option '-o' needs a file name");
            break;
        case Size: {
            int w = 0, h = 0;
            char end = 0;
            if (std::sscanf(optarg, "%dx%d%c", &w, &h, &end) != 2 || w < 200 || h < 200 || w > 10000 ||
                h > 10000)
                return usageError(std::string("size '") + optarg +
                                  "': use WIDTHxHEIGHT, 200 to 10000 pixels");
            options.width = w;
            options.height = h;
            break;
        }
        case Follow:
            options.follow = true;
            break;
        case 'h':
        case 'V':
            if (const int status = writeStandardOutput(c == 'h' ? kUsage : "orvella-chart 1.00\n"))
                return status;
            return -1;
        case ':':
            return usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            return usageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (!options.output.empty() && !chartFormatOf(QFile::decodeName(options.output.c_str())))
        return usageError("output '" + terminalSafe(options.output) + "': the name must end in " +
                          chartFormatEndings().toStdString());
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);
    if (options.files.empty())
        options.files.emplace_back("-");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const int status = parseOptions(argc, argv, options))
        return status < 0 ? 0 : status;

    // The time axis shows UTC, whatever the local zone.
    setenv("TZ", "UTC", 1);
    tzset();
    const bool toFile = !options.output.empty();
    if (toFile && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);  // a picture needs no display, nor a live one
    // Without one, Qt would abort with a page about its platform plugins.
    if (!toFile && !std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY")) {
        complain("no display to show the chart on (DISPLAY is not set); write it to a file with -o FILE");
        return 2;
    }

    QApplication app(argc, argv);
    TelemetrySeries series;
    const auto onSample = [&series](const Sample& sample) { series.add(sample); };
    bool unreadable = false;
    // In the window, standard input and the followed file are read on as they grow, below.
    std::vector<std::unique_ptr<LogInput>> live;
    const bool following = options.follow && !toFile;
    for (std::size_t f = 0; f < options.files.size(); ++f) {
        const bool follow = following && f + 1 == options.files.size();
        const bool standardInput = options.files[f] == "-";
        // A followed file read again from its start takes the chart back to what came before it.
        const auto onReread = [&series, before = follow ? series : TelemetrySeries()] { series = before; };
        auto input = std::make_unique<LogInput>(
            options.files[f], follow, !toFile && (follow || standardInput), onSample, complain, onReread);
        input->read();
        unreadable = unreadable || input->failed();
        if (!input->ended())
            live.push_back(std::move(input));
    }

    const QString title = QStringLiteral("Orvella beacon telemetry");
    TelemetryChart chart(title);
    chart.resize(options.width, options.height);
    chart.plot(series);
    if (toFile) {
        // Drawn without being shown: a shown window would ask the platform for size hints,
        // which the offscreen one answers with a warning.
        const auto format = chartFormatOf(QFile::decodeName(options.output.c_str()));
        if (const std::string reason = writeChartFile(chart, options.output, *format); !reason.empty()) {
            complain(terminalSafe(options.output + ": " + reason));
            return 2;
        }
        if (unreadable)
            return 2;
        return series.empty() ? 1 : 0;
    }

    // The layout sets the window no minimum size: a minimum size set on a shown window is told
    // to the platform, which the offscreen one answers with a warning; a chart may be small.
    chart.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    chart.show();
    // Standard input and the followed file, looked at a few times a second: the window stays
    // responsive, and a rotation, truncation or rewrite of the file is seen within that time.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        bool any = false;
        for (const auto& input : live)
            any = input->read() || any;
        if (any)
            chart.plot(series);
        if (std::all_of(live.begin(), live.end(), [](const auto& input) { return input->ended(); }))
            poll.stop();
    });
    if (!live.empty())
        poll.start(orvella::beaconlog::FileWatch::kPollMilliseconds);
    return app.exec();
}
