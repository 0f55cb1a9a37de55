// orvella-decode: decodes the beacon lines of log files, or of standard input, one by one.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "line_reader.h"
#include "line_report.h"
#include "output_buffer.h"
#include "report_writer.h"
#include "utf8.h"

namespace {

using namespace orvella::cli;

constexpr std::string_view kUsage =
    "Usage: orvella-decode [OPTIONS] [FILE...]\n"
    "Decode Orvella beacon lines, one per line of each FILE (or of standard input when there\n"
    "is no FILE, or for FILE -), each line on its own.\n"
    "\n"
    "  --format=FORMAT  text (the default), json (JSON Lines) or csv (RFC 4180)\n"
    "  --all            also report the lines that are not beacon frames\n"
    "  --follow         at the end of the last file, wait for it to grow, like tail -f\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Outcomes: full, no-housekeeping, stopped (a field held no number or overflowed),\n"
    "not-a-frame. Exit status: 0 when a beacon frame was found, 1 when none was,\n"
    "2 on a usage error or a file that cannot be read.\n";

struct Options {
    Format format = Format::Text;
    bool all = false;
    bool follow = false;
    std::vector<std::string> files;
};

// Buffered standard output; a closed pipe ends the program quietly, as for other filters.
class Output {
public:
    OutputBuffer text;

    void flush()
    {
        const std::string_view data = text.view();
        std::size_t written = 0;
        while (written < data.size()) {
            const ssize_t n = ::write(STDOUT_FILENO, data.data() + written, data.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(errno == EPIPE ? 0 : 2);
            written += static_cast<std::size_t>(n);
        }
        text.clear();
    }
    void flushIfFull()
    {
        if (text.size() >= 64 * 1024)
            flush();
    }
};

void complain(std::string_view what)
{
    std::string message = "orvella-decode: ";
    message += what;
    message += '\n';
    (void)!::write(STDERR_FILENO, message.data(), message.size());
}

int usageError(std::string_view what)
{
    complain(what);
    constexpr std::string_view hint = "Try 'orvella-decode --help' for more information.\n";
    (void)!::write(STDERR_FILENO, hint.data(), hint.size());
    return 2;
}

// 0 on success, else the exit status.
int parseOptions(int argc, char** argv, Options& options)
{
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            options.files.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--all") {
            options.all = true;
        } else if (arg == "--follow") {
            options.follow = true;
        } else if (arg == "--format" || arg.rfind("--format=", 0) == 0) {
            std::string_view value;
            if (arg == "--format") {
                if (i + 1 == argc)
                    return usageError("option '--format' needs a value: text, json or csv");
                value = argv[++i];
            } else {
                value = arg.substr(9);
            }
            if (value == "text")
                options.format = Format::Text;
            else if (value == "json")
                options.format = Format::Json;
            else if (value == "csv")
                options.format = Format::Csv;
            else
                return usageError("unknown format '" + std::string(value) + "': use text, json or csv");
        } else {
            return usageError("unknown option '" + std::string(arg) + "'");
        }
    }
    if (options.files.empty())
        options.files.emplace_back("-");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "--help") {
            (void)!::write(STDOUT_FILENO, kUsage.data(), kUsage.size());
            return 0;
        }
        if (arg == "--version") {
            constexpr std::string_view version = "orvella-decode 1.00\n";
            (void)!::write(STDOUT_FILENO, version.data(), version.size());
            return 0;
        }
    }
    Options options;
    if (const int status = parseOptions(argc, argv, options))
        return status;
    std::signal(SIGPIPE, SIG_IGN);

    Output out;
    const auto writer = makeWriter(options.format);
    writer->begin(out.text);
    LineDecoder decoder;
    bool framesFound = false;
    bool unreadable = false;

    for (std::size_t f = 0; f < options.files.size(); ++f) {
        const std::string& name = options.files[f];
        const bool standardInput = name == "-";
        const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            out.flush();
            complain(name + ": " + std::strerror(errno));
            unreadable = true;
            continue;
        }
        const std::string shownName = sanitizeUtf8(name);
        const bool last = f + 1 == options.files.size();
        LineReader reader(fd, options.follow && last);
        LineReader::Line line{};
        while (reader.next(line, [&] { out.flush(); })) {
            const LineReport report = line.tooLong ? LineReport{} : decoder.decodeUtf8(line.bytes);
            if (report.outcome == Outcome::NotAFrame && !options.all)
                continue;
            framesFound = framesFound || report.outcome != Outcome::NotAFrame;
            writer->write(out.text, {shownName, line.number}, report, decoder);
            out.flushIfFull();
        }
        if (reader.error() != 0) {
            out.flush();
            complain(name + ": " + std::strerror(reader.error()));
            unreadable = true;
        }
        if (!standardInput)
            ::close(fd);
        out.flush();
    }
    out.flush();
    if (unreadable)
        return 2;
    return framesFound ? 0 : 1;
}
