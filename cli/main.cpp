// orvella-decode: decodes the beacon lines of log files, or of standard input, one by one.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <filesystem>

#include <getopt.h>
#include <unistd.h>

// ORVELLA_HAS_ARCHIVE (cli/CMakeLists.txt, option ORVELLA_ARCHIVE): --archive with SQLite; a
// build without it says that it has no archive.
#ifndef ORVELLA_HAS_ARCHIVE
#define ORVELLA_HAS_ARCHIVE 0
#endif
#ifndef _WIN32
#include <poll.h>
#include <sys/stat.h>
#endif
#if ORVELLA_HAS_ARCHIVE
#include "archive/archive_writer.h"
#endif
#include "cli/standard_streams.h"
#include "cli/stop_signals.h"
#include "limits/limits.h"
#include "logs/line_reader.h"
#include "orvella_version.h"
#include "records/line_report.h"
#include "records/output_buffer.h"
#include "records/record_limits.h"
#include "records/report_writer.h"
#include "text/terminal_text.h"
#include "text/utf8.h"
#include "text/write_all.h"
#ifdef _WIN32
#include "text/wide_text.h"
#endif

namespace {

using namespace orvella::logs;
using namespace orvella::records;
using namespace orvella::text;
using namespace orvella::cli;
using orvella::Outcome;

struct Options {
    Format format = Format::Text;
    bool formatGiven = false;
    std::string archive;
    bool all = false;
    bool follow = false;
    bool received = false;
    bool help = false;
    bool version = false;
    std::string limits;  // the limits file; empty: none
    bool alarms = false;
    std::string station;
    std::vector<std::string> files;
};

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
    for (const auto& [name, format] : kFormats)
        if (value == name) {
            options.format = format;
            options.formatGiven = true;
            return {};
        }
    return "unknown format '" + std::string(value) + "': use text, json, csv or influx";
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

std::string applyArchive(Options& options, std::string_view value)
{
    if (!ORVELLA_HAS_ARCHIVE)
        return "this build has no archive";
    if (value.empty())
        return "the archive needs a file name";
    options.archive = value;
    return {};
}

constexpr OptionRow kOptions[] = {
    {"format", 0, "FORMAT",
     "text (the default), json (JSON Lines), csv (RFC 4180) or influx (InfluxDB line protocol)", applyFormat},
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
    {"archive", 0, "FILE",
     "store the frames in an SQLite archive (made if missing), and records on standard output only with "
     "--format",
     applyArchive},
    {"station", 0, "NAME", "the receiving station's name, added to every record", applyStation},
    {"help", 'h', nullptr, "show this help and exit",
     [](Options& o, std::string_view) { return o.help = true, std::string(); }},
    {"version", 'V', nullptr, "show the version and exit",
     [](Options& o, std::string_view) { return o.version = true, std::string(); }},
};

std::string usage()
{
    std::string text = "Usage: orvella-decode [OPTIONS] [FILE...]\n"
                       "Decode Orvella beacon lines, one per line of each FILE (or of standard input when\n"
                       "there is no FILE, or for FILE -), each line on its own.\n"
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

// A message for standard error, whole with its line end.
std::string messageOf(std::string_view what)
{
    std::string message = "orvella-decode: ";
    appendTerminalSafe(message, what);  // file names and option texts come from outside
    message += '\n';
    return message;
}

void complain(std::string_view what)
{
    (void)writeAll(STDERR_FILENO, messageOf(what));
}

// What the exit status will be: 0 when a beacon frame was found (with --alarms: written), 1 when
// none was, 2 after a file that could not be read.
struct Outcomes {
    bool framesFound = false;
    bool unreadable = false;
    [[nodiscard]] int exitStatus() const { return unreadable ? 2 : (framesFound ? 0 : 1); }
};

// Buffered standard output. A failed write ends the program with a message and status 2; a
// closed pipe ends it quietly, with the status of what was decoded until then.
class Output {
public:
    explicit Output(const Outcomes& outcomes) : m_outcomes(outcomes) {}
    OutputBuffer text;
    // Runs once before a failed write ends the program: the archive keeps what was decoded,
    // and says so.
    void (*beforeEnd)(void* context) = nullptr;
    void* beforeEndContext = nullptr;

    void flush()
    {
        if (const int error = writeAll(STDOUT_FILENO, text.view())) {
            text.clear();
            if (const auto last = std::exchange(beforeEnd, nullptr))
                last(beforeEndContext);
            if (error == EPIPE)
                _exit(stop_signals::status(m_outcomes.exitStatus()));
            complain(std::string("write error: ") + std::strerror(error));
            _exit(stop_signals::status(2));
        }
        text.clear();
    }
    void flushIfFull()
    {
        if (text.size() >= 64 * 1024)
            flush();
    }

private:
    const Outcomes& m_outcomes;
};

// The archive that --archive names, where there is one. An error of the archive ends the
// program with a message and status 2, the archive's open batch rolled back.
class Store {
public:
    explicit Store(Output& out) : m_out(out) {}
    // False after a message where the archive cannot be used.
    bool open([[maybe_unused]] const std::string& path)
    {
#if ORVELLA_HAS_ARCHIVE
        m_path = path;
        std::string why;
        m_archive = orvella::archive::Archive::open(path, why, [] { return stop_signals::received() != 0; });
        if (!m_archive)
            complain(path + ": " + why);
        return m_archive != nullptr;
#else
        return false;
#endif
    }
    void add([[maybe_unused]] const LineContext& where, [[maybe_unused]] const LineRecord& record)
    {
#if ORVELLA_HAS_ARCHIVE
        if (std::string why; m_archive && !m_archive->add(where, record, why))
            end(why);
#endif
    }
    void commit()
    {
#if ORVELLA_HAS_ARCHIVE
        if (std::string why; m_archive && !m_archive->commit(why))
            end(why);
#endif
    }
    // Before a read of `fd`: commits where the read may wait.
    void idle([[maybe_unused]] int fd)
    {
#if ORVELLA_HAS_ARCHIVE
        if (m_archive && mayWait(fd))
            commit();
#endif
    }
    // What the archive gained, for standard error; empty without an archive.
    [[nodiscard]] std::string summaryMessage() const
    {
#if ORVELLA_HAS_ARCHIVE
        if (m_archive)
            return messageOf(m_path + ": " + std::to_string(m_archive->added()) + " frames added, " +
                             std::to_string(m_archive->alreadyThere()) + " already there");
#endif
        return {};
    }
    void summary() const
    {
        (void)writeAll(STDERR_FILENO, summaryMessage());
    }

private:
#if ORVELLA_HAS_ARCHIVE
    // Whether a read of `fd` may wait: a regular file read to its end (followed, or about to end),
    // or another kind of file with nothing to read at once.
    static bool mayWait(int fd)
    {
        struct stat status {};
        if (fd < 0 || fstat(fd, &status) != 0)
            return true;
        if (S_ISREG(status.st_mode))
            return lseek(fd, 0, SEEK_CUR) >= status.st_size;
        pollfd ready{fd, POLLIN, 0};
        return poll(&ready, 1, 0) != 1;
    }
    [[noreturn]] void end(const std::string& why)
    {
        const stop_signals::Busy busy;
        m_out.flush();
        complain(m_path + ": " + why);
        _exit(stop_signals::status(2));
    }
    std::unique_ptr<orvella::archive::Archive> m_archive;
    std::string m_path;
#endif
    [[maybe_unused]] Output& m_out;
};

// Ends the program once a signal came: every record made written, the archive's open batch
// committed and its summary told, then the status 128 + the signal's number.
[[noreturn]] void endBySignal(Output& out, Store& store)
{
    out.flush();
    store.commit();
    store.summary();
    _exit(stop_signals::status(0));
}

// Before a read of `fd` that may wait: returns once the read would not wait, and ends the
// program where a signal came first. A regular file's read does not wait; anything else
// (a pipe, a terminal, a FIFO) is polled together with the signals' wake descriptor.
void awaitInput([[maybe_unused]] int fd, Output& out, Store& store)
{
#ifndef _WIN32
    struct stat status {};
    if (stop_signals::received() == 0 && fd >= 0 && fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) {
        pollfd ready[2] = {{fd, POLLIN, 0}, {stop_signals::wakeDescriptor(), POLLIN, 0}};
        while (poll(ready, 2, -1) < 0 && errno == EINTR) {
        }
    }
#endif
    if (stop_signals::received() != 0)
        endBySignal(out, store);
}

int usageError(std::string_view what)
{
    complain(what);
    constexpr std::string_view hint = "Try 'orvella-decode --help' for more information.\n";
    (void)writeAll(STDERR_FILENO, hint);
    return 2;
}

// 0 on success, else the exit status.
int parseOptions(int argc, char** argv, Options& options)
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
            return usageError("option '" + written + "' needs a value");
        if (c == '?' || c == ':') {
            const std::string_view name = std::string_view(written).substr(2);
            const auto matches =
                std::count_if(std::begin(kOptions), std::end(kOptions), [&](const OptionRow& row) {
                    return std::string_view(row.name).starts_with(name);
                });
            if (optopt == 0 && matches > 1)
                return usageError("option '" + written + "' is ambiguous");
            if (optopt == 0 && matches == 1)
                return usageError("option '" + written + "' takes no value");
            return usageError("unknown option '" + written + "'");
        }
        const OptionRow& row = index >= 0
                                   ? kOptions[index]
                                   : *std::find_if(std::begin(kOptions), std::end(kOptions),
                                                   [&](const OptionRow& r) { return r.shortName == c; });
        if (std::string error = row.apply(options, optarg ? optarg : ""); !error.empty())
            return usageError(error);
    }
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);
    if (options.files.empty())
        options.files.emplace_back("-");
    return 0;
}

int run(int argc, char** argv)
{
    prepareStandardStreams();
    Outcomes outcomes;
    Output out(outcomes);
    stop_signals::install(out.text);

    Options options;
    if (const int status = parseOptions(argc, argv, options))
        return status;
    if (options.help || options.version) {
        out.text.append(options.help ? usage()
                                     : "orvella-decode " ORVELLA_VERSION "\n"
                                       "Licence: proprietary, all rights reserved.\n");
        out.flush();
        return 0;
    }

    if (options.alarms && options.limits.empty())
        return usageError("option '--alarms' needs --limits FILE");
    // A bad limits file stops the program before it decodes anything.
    std::optional<orvella::limits::LimitSet> limitSet;
    if (!options.limits.empty()) {
        orvella::limits::Loaded loaded = [&] {
            const stop_signals::Waiting waiting;  // a FIFO waits for its writer
#ifdef _WIN32
            // libstdc++ takes a narrow path in the C locale's code page on Windows, a wide one whole.
            return orvella::limits::load(std::filesystem::path(wideFromUtf8(options.limits)),
                                         orvella::limits::Opening::AsNamed);
#else
            return orvella::limits::load(options.limits, orvella::limits::Opening::AsNamed);
#endif
        }();
        if (loaded.error) {
            complain(loaded.error->message());
            return 2;
        }
        limitSet = std::move(loaded.limits);
    }
    std::optional<RecordLimits> checker;
    if (limitSet)
        checker.emplace(*limitSet);

    Store store(out);
    if (!options.archive.empty() && !store.open(options.archive))
        return 2;
    out.beforeEnd = [](void* context) {
        static_cast<Store*>(context)->commit();
        static_cast<Store*>(context)->summary();
    };
    out.beforeEndContext = &store;
    // With an archive the records go to standard output only where a format is asked for.
    const auto writer = options.archive.empty() || options.formatGiven
                            ? makeWriter(options.format, checker.has_value())
                            : nullptr;
    if (writer)
        writer->begin(out.text);
    LineDecoder decoder(options.received, !options.archive.empty() || options.format != Format::Text);
    struct Events {
        Output& out;
        Store& store;
        const std::string& name;
        const LineReader* reader = nullptr;
        // Where the read may wait, the output is written and the archive's frames committed
        // first, so that others see them while this one waits; a signal ends the wait, and the
        // program, with nothing lost. (On Windows both run within the reader's Waiting: a
        // signal holds off until the output is written.)
        void idle()
        {
            {
                const stop_signals::Busy busy;
                out.flush();
                store.idle(reader->fd());
            }
            awaitInput(reader->fd(), out, store);
        }
        [[nodiscard]] int wakeDescriptor() const { return stop_signals::wakeDescriptor(); }
        void notice(std::string_view what)
        {
            const stop_signals::Busy busy;
            out.flush();
            complain(name + ": " + std::string(what));
        }
    };

    // Opening a FIFO waits for its writer, which nothing wakes: a signal then ends the program
    // at once, with the archive's summary (its frames are committed after each file).
    const auto openToRead = [&store](const std::string& path, bool follow, std::string& why) {
        const std::string summary = store.summaryMessage();
        const stop_signals::Waiting waiting(summary);
        return LineReader::openInput(path, follow, why);
    };
    for (std::size_t f = 0; f < options.files.size(); ++f) {
        const std::string& name = options.files[f];
        const bool standardInput = name == "-";
        const bool follow = options.follow && f + 1 == options.files.size();
        std::string why;
        const int fd = standardInput ? STDIN_FILENO : openToRead(name, follow, why);
        if (fd < 0) {
            out.flush();
            complain(name + ": " + why);
            outcomes.unreadable = true;
            if (!follow || standardInput)
                continue;  // a followed file is waited for, as tail -F does
        }
        const std::string shownName = sanitizeUtf8(name);
        LineReader reader(fd, standardInput ? std::string() : name, follow);
        Events events{out, store, name, &reader};
        LineReader::Line line{};
        const auto nextLine = [&] {
#ifdef _WIN32
            // A read of the console cannot be woken: a signal ends the program at once there.
            const stop_signals::Waiting waiting;
#endif
            return reader.next(line, events);
        };
        while (nextLine()) {
            if (stop_signals::received() != 0)
                endBySignal(out, store);
            const LineRecord& record = line.tooLong ? decoder.tooLong() : decoder.decodeUtf8(line.bytes);
            if (record.outcome == Outcome::NotAFrame && (!options.all || options.alarms))
                continue;
            LineContext where{shownName, line.number, options.station};
            store.add(where, record);  // the archive keeps every frame, --alarms or not
            bool alarm = false;
            if (checker) {
                alarm = checker->check(record).any();
                where.limits = &*checker;
            }
            const std::size_t before = out.text.size();
            if (writer && (alarm || !options.alarms))
                writer->write(out.text, where, record);
            // With --alarms, as grep: what counts is a record written (a point needs a time), or
            // with an archive alone, a frame out of limits.
            outcomes.framesFound =
                outcomes.framesFound || (options.alarms ? (writer ? out.text.size() > before : alarm)
                                                        : record.outcome != Outcome::NotAFrame);
            out.flushIfFull();
        }
        if (reader.error() != 0) {
            out.flush();
            complain(name + ": " + std::strerror(reader.error()));
            outcomes.unreadable = true;
        }
        out.flush();
        store.commit();
    }
    out.flush();
    store.commit();
    store.summary();
    return outcomes.exitStatus();
}

}  // namespace

#ifdef _WIN32
// Wildcards in unquoted file arguments ("*.log") are expanded by the C runtime, as cmd and
// PowerShell leave them to the program; an argument that matches nothing stays as it is.
extern "C" {
int _dowildcard = -1;
}

// The arguments as UTF-16, so that any file name comes through; UTF-8 from here on.
int wmain(int argc, wchar_t** wideArgv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(utf8FromWide(wideArgv[i]));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int status = run(argc, argv.data());
    return stop_signals::status(status);
}
#else
int main(int argc, char** argv)
{
    const int status = run(argc, argv);
    return stop_signals::status(status);
}
#endif
