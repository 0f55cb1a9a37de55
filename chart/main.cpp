// orvella-chart: the voltages and temperatures of beacon logs over UTC time, as a picture or
// in a window.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include "chart_file.h"
#include "line_feed.h"
#include "sample_reader.h"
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
    std::fprintf(stderr, "orvella-chart: %s\n", what.c_str());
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

// The input: every file read to its end, samples into the series.
class Input {
public:
    TelemetrySeries series;
    bool unreadable = false;

    LineFeed::OnLine sink()
    {
        return [this](std::string_view line) {
            if (const auto sample = m_reader.read(line))
                series.add(*sample);
        };
    }
    // Reads the file to its end; the open descriptor where it is to be followed.
    int readAll(const std::string& name, bool keepOpen)
    {
        const bool standardInput = name == "-";
        const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            complain(name + ": " + std::strerror(errno));
            unreadable = true;
            return -1;
        }
        LineFeed feed(fd);
        const auto onLine = sink();
        LineFeed::Read result;
        while ((result = feed.readOnce(onLine)) == LineFeed::Read::Data || result == LineFeed::Read::Again) {
        }
        if (result == LineFeed::Read::Error) {
            complain(name + ": " + std::strerror(errno));
            unreadable = true;
        }
        if (keepOpen && result == LineFeed::Read::End) {
            m_follow = std::make_unique<LineFeed>(fd);
            return fd;
        }
        feed.finish(onLine);
        if (!standardInput)
            ::close(fd);
        return -1;
    }
    // What has been added to the followed file; true when there was something.
    bool poll(int fd)
    {
        struct stat status {};
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (fstat(fd, &status) == 0 && status.st_size < at) {
            ::lseek(fd, 0, SEEK_SET);  // truncated: read again from the start
            m_follow->reset();
        }
        bool any = false;
        while (m_follow->readOnce(sink()) == LineFeed::Read::Data)
            any = true;
        return any;
    }

private:
    SampleReader m_reader;
    std::unique_ptr<LineFeed> m_follow;
};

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

    QApplication app(argc, argv);
    Input input;
    int followed = -1;
    const bool following = options.follow && !toFile;
    for (std::size_t f = 0; f < options.files.size(); ++f) {
        const bool last = f + 1 == options.files.size();
        // Standard input in the window is read as it comes, below.
        if (!toFile && options.files[f] == "-")
            continue;
        const int fd = input.readAll(options.files[f], following && last);
        if (fd >= 0)
            followed = fd;
    }

    const QString title = QStringLiteral("Orvella beacon telemetry");
    TelemetryChart chart(title);
    chart.resize(options.width, options.height);
    chart.plot(input.series);
    if (toFile) {
        // Drawn without being shown: a shown window would ask the platform for size hints,
        // which the offscreen one answers with a warning.
        const auto format = chartFormatOf(QFile::decodeName(options.output.c_str()));
        if (const std::string reason = writeChartFile(chart, options.output, *format); !reason.empty()) {
            complain(terminalSafe(options.output + ": " + reason));
            return 2;
        }
        if (input.unreadable)
            return 2;
        return input.series.empty() ? 1 : 0;
    }

    chart.show();
    std::unique_ptr<LineFeed> standardInput;
    std::unique_ptr<QSocketNotifier> notifier;
    if (std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        standardInput = std::make_unique<LineFeed>(STDIN_FILENO);
        notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] {
            const auto onLine = input.sink();
            LineFeed::Read result;
            bool any = false;
            while ((result = standardInput->readOnce(onLine)) == LineFeed::Read::Data)
                any = true;
            if (result == LineFeed::Read::End || result == LineFeed::Read::Error) {
                standardInput->finish(onLine);
                notifier->setEnabled(false);
                any = true;
            }
            if (any)
                chart.plot(input.series);
        });
    }
    QTimer poll;
    if (followed >= 0) {
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (input.poll(followed))
                chart.plot(input.series);
        });
        poll.start(1000);
    }
    return app.exec();
}
