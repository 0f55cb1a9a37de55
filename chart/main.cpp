// orvella-chart: the voltages and temperatures of beacon logs and archives over UTC time, per
// satellite, as a picture or in a window.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <getopt.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QTimer>

#include "archive/archive_reader.h"
#include "chart/archive_samples.h"
#include "chart/chart_file.h"
#include "chart/log_input.h"
#include "chart/standard_output.h"
#include "chart/telemetry_chart.h"
#include "limits/limits.h"
#include "orvella_version.h"
#include "qtstart/runtime_dir_warning.h"
#include "text/terminal_text.h"
#include "timescale/time_option.h"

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
    "      --satellite=LIST  only these satellites, by the Satellite box's text: ORVE1,ORVE2;\n"
    "                        without it, a name with under 1 % of the frames of the satellite\n"
    "                        with the most (a bit error) is counted in the note, not drawn\n"
    "      --station=LIST    only frames of these stations, by the records' station or else\n"
    "                        the log's file name without its ending: kiruna,svalbard\n"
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

enum { Size = 256, Follow, Satellite, Station, From, To, Received, Gap, Values, Limits };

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
    case Station: {
        const auto names = listOf(value);
        if (!names)
            return usageError(std::string("stations '") + value + "': use names separated by commas");
        for (std::string name : *names) {
            std::transform(name.begin(), name.end(), name.begin(), [](char letter) {
                return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
            });
            options.selection.stations.insert(name);
        }
        return 0;
    }
    case From:
    case To: {
        const auto time = orvella::timescale::parseTimeOption(value, c == To);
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
        options.gap = orvella::timescale::parseDuration(value);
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
                            {"station", required_argument, nullptr, Station},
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

// The inputs of a picture read into `data`: whether one could not be read.
struct Inputs {
    bool unreadable = false;
};

Inputs readInputs(const Options& options, ChartData& data)
{
    Inputs inputs;
    const auto onSample = [&data](const Sample& sample) { data.add(sample); };
    for (const std::string& name : options.files) {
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
        LogInput input(name, false, false, options.received, onSample, complain);
        input.read();
        inputs.unreadable = inputs.unreadable || input.failed();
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

// The window's inputs, read between its events: the logs a slice at a time, in order, then
// the followed file and standard input as they grow.
class WindowInputs {
public:
    WindowInputs(const Options& options, ChartData& data, TelemetryChart& chart)
        : m_options(options), m_data(data), m_chart(chart)
    {
    }

    // Reads a slice; false once everything has been read that is not followed.
    bool readSlice()
    {
        while (m_next < m_options.files.size() || m_current) {
            if (!m_current && !open(m_options.files[m_next++]))
                continue;
            m_current->read(kSliceLines);
            if (!m_current->caughtUp())
                return true;
            m_unreadable = m_unreadable || m_current->failed();
            // The followed file and standard input, read up to now, read on as they grow.
            if (!m_current->ended())
                m_live.push_back(std::move(m_current));
            m_current.reset();
        }
        return false;
    }
    // A few times a second while reading, and at the end: the chart as it stands.
    void replot(bool now)
    {
        if (now || !m_sincePlot.isValid() || m_sincePlot.elapsed() >= kReplotMilliseconds) {
            m_chart.plot(m_data);
            m_sincePlot.start();
        }
    }
    [[nodiscard]] bool unreadable() const { return m_unreadable; }
    std::vector<std::unique_ptr<LogInput>>& live() { return m_live; }

private:
    static constexpr std::size_t kSliceLines = 20000;  // some 15 ms of beacon lines
    static constexpr qint64 kReplotMilliseconds = 300;

    // Starts on the input `name`: false where it was read at once (an archive) or failed.
    bool open(const std::string& name)
    {
        const auto onSample = [this](const Sample& sample) { m_data.add(sample); };
        if (name != "-" && orvella::archive::looksLikeArchive(name)) {
            if (const std::string reason =
                    readArchiveSamples(name, m_options.selection, m_options.received, onSample);
                !reason.empty()) {
                complain(name + ": " + reason);
                m_unreadable = true;
            }
            return false;
        }
        // A followed file read again from its start takes the chart back to what came before it.
        const bool follow = m_options.follow && m_next == m_options.files.size();
        const auto onReread = [this, before = follow ? m_data : ChartData()] { m_data = before; };
        m_current =
            std::make_unique<LogInput>(name, follow, true, m_options.received, onSample, complain, onReread);
        return true;
    }

    const Options& m_options;
    ChartData& m_data;
    TelemetryChart& m_chart;
    std::size_t m_next = 0;
    std::unique_ptr<LogInput> m_current;
    std::vector<std::unique_ptr<LogInput>> m_live;
    bool m_unreadable = false;
    QElapsedTimer m_sincePlot;
};

// Calls `then` once, after the watched widget's first paint.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<void()> then) : m_then(std::move(then)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_then) {
            // Once the paint is done: queued behind it.
            QTimer::singleShot(0, this, std::exchange(m_then, {}));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_then;
};

// Shows the chart's window at once and reads its inputs between its events, drawing the data
// as it comes, until the window is closed: the exit status. With nothing to draw once all is
// read and nothing followed, "no frames" and status 1, as for a picture.
int showWindow(QApplication& app, TelemetryChart& chart, const Options& options, ChartData& data)
{
    // The layout sets the window no minimum size: a minimum size set on a shown window is told
    // to the platform, which the offscreen one answers with a warning; a chart may be small.
    chart.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    chart.plot(data);
    chart.setFocus(Qt::OtherFocusReason);  // the keys step the readout from the start
    chart.show();
    QCoreApplication::processEvents();  // the empty frame first, then the data as it is read
    WindowInputs inputs(options, data, chart);
    int status = 0;
    // Standard input and the followed file, looked at a few times a second: the window stays
    // responsive, and a rotation, truncation or rewrite of the file is seen within that time.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        try {
            bool any = false;
            for (const auto& input : inputs.live())
                any = input->read() || any;
            if (any)
                chart.plot(data);
            if (std::all_of(inputs.live().begin(), inputs.live().end(),
                            [](const auto& input) { return input->ended(); }))
                poll.stop();
        } catch (const std::exception& error) {
            complain(std::string("cannot follow on: ") + error.what());
            poll.stop();
        }
    });
    // The files, a slice between the window's events.
    QTimer slices;
    QObject::connect(&slices, &QTimer::timeout, [&] {
        try {
            if (inputs.readSlice()) {
                inputs.replot(false);
                return;
            }
            slices.stop();
            inputs.replot(true);
            if (data.empty() && inputs.live().empty()) {
                status = inputs.unreadable() ? 2 : 1;
                if (status == 1)
                    complain("no frames");
                app.exit(status);
                return;
            }
            if (inputs.unreadable())
                status = 2;
            if (!inputs.live().empty())
                poll.start(orvella::logs::FileWatch::kPollMilliseconds);
        } catch (const std::exception& error) {
            complain(std::string("cannot read on: ") + error.what());
            slices.stop();
        }
    });
    // After the first paint, so that the frame shows before any input is read; a window that is
    // never painted (minimised) reads on after a moment.
    FirstPaint firstPaint([&slices] {
        if (!slices.isActive())
            slices.start(0);
    });
    chart.installEventFilter(&firstPaint);
    QTimer::singleShot(500, &slices, [&slices] {
        if (!slices.isActive())
            slices.start(0);
    });
    const int closed = app.exec();
    chart.removeEventFilter(&firstPaint);
    return closed != 0 ? closed : status;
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
    // Several stations' logs hear the same beacons, and so does an archive of several stations;
    // one log, one station, has no beacon twice.
    data.setBeaconsOnce(options.files.size() > 1 ||
                        std::any_of(options.files.begin(), options.files.end(), [](const std::string& name) {
                            return name != "-" && orvella::archive::looksLikeArchive(name);
                        }));
    ChartStyle style;
    style.gap = options.gap;
    style.limits = limits;
    style.timeTitle = options.received ? QStringLiteral("Reception time (UTC)") : QStringLiteral("UTC");
    TelemetryChart chart(QStringLiteral("Orvella beacon telemetry"), style);
    chart.resize(options.width, options.height);
    if (!toFile)
        return showWindow(app, chart, options, data);

    const Inputs inputs = readInputs(options, data);
    if (data.empty()) {
        if (inputs.unreadable)
            return 2;
        complain("no frames");
        return 1;
    }
    chart.plot(data);
    return writePicture(chart, options, inputs.unreadable);
}
