// orvella-decode: decodes the beacon lines of log files, or of standard input, one by one.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>
#ifndef _WIN32
#include <poll.h>
#include <sys/stat.h>
#endif

#include "cli/options.h"
#include "cli/record_store.h"
#include "cli/standard_streams.h"
#include "cli/stop_signals.h"
#include "limits/limits.h"
#include "logs/line_reader.h"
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

int usageError(std::string_view what)
{
    complain(what);
    constexpr std::string_view hint = "Try 'orvella-decode --help' for more information.\n";
    (void)writeAll(STDERR_FILENO, hint);
    return 2;
}

// What the exit status will be: 0 when a beacon frame was found (with --alarms: written), 1 when
// none was, 2 after a file that could not be read.
struct Outcomes {
    bool framesFound = false;
    bool unreadable = false;
    [[nodiscard]] int exitStatus() const { return unreadable ? 2 : (framesFound ? 0 : 1); }
};

// Where the program ends before the end of its input: the status to end with, once everything
// to tell is told; nullopt to go on.
using End = std::optional<int>;

// How a failed write of standard output (`error`) ends the program: quietly where the reader
// of a pipe went away, with the status of what was decoded; else with the reason and status 2.
int afterFailedWrite(int error, const Outcomes& decoded)
{
    if (error == EPIPE)
        return decoded.exitStatus();
    complain(std::string("write error: ") + std::strerror(error));
    return 2;
}

// Before a read of `fd` that may wait: returns once the read would not wait, or a signal came.
// A regular file's read does not wait; anything else (a pipe, a terminal, a FIFO) is polled
// together with the signals' wake descriptor.
void awaitInput([[maybe_unused]] int fd)
{
#ifndef _WIN32
    struct stat status {};
    if (stop_signals::received() == 0 && fd >= 0 && fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) {
        pollfd ready[2] = {{fd, POLLIN, 0}, {stop_signals::wakeDescriptor(), POLLIN, 0}};
        while (poll(ready, 2, -1) < 0 && errno == EINTR) {
        }
    }
#endif
}

// The decoding of every file named, into the writer's records on standard output and into the
// store. Every way it ends goes back up to run(), which returns the status.
class Decoding {
public:
    Decoding(const Options& options, OutputBuffer& out, RecordStore& store, ReportWriter* writer,
             RecordLimits* checker)
        : m_options(options), m_out(out), m_store(store), m_writer(writer), m_checker(checker),
          m_decoder(options.received, !options.archive.empty() || options.format != Format::Text)
    {
    }

    // The exit status.
    int run()
    {
        for (std::size_t f = 0; f < m_options.files.size(); ++f)
            if (const End end = decodeFile(f))
                return *end;
        return finish(m_outcomes.exitStatus());
    }

    // Where the read may wait, the output is written and the store's frames committed first, so
    // that others see them while this one waits; a signal ends the wait, and the program, with
    // nothing lost.
    End beforeWait(int fd)
    {
        {
            const stop_signals::Busy busy;
            if (const End end = flush())
                return end;
            if (m_store.mayWait(fd))
                if (const End end = commit())
                    return end;
        }
        awaitInput(fd);
        return stop_signals::received() != 0 ? endBySignal() : std::nullopt;
    }

    // A notice of the reader's ("file truncated"), after the records before it.
    End notice(const std::string& name, std::string_view what)
    {
        const stop_signals::Busy busy;
        if (const End end = flush())
            return end;
        complain(name + ": " + std::string(what));
        return std::nullopt;
    }

private:
    // What LineReader tells of: a wait, a notice. Once one ends the program, the reader stops.
    struct Events {
        Decoding& decoding;
        const std::string& name;
        const LineReader* reader = nullptr;
        End end;
        void idle()
        {
            if (!end)
                end = decoding.beforeWait(reader->fd());
        }
        void notice(std::string_view what)
        {
            if (!end)
                end = decoding.notice(name, what);
        }
        [[nodiscard]] bool stopped() const { return end.has_value(); }
        [[nodiscard]] int wakeDescriptor() const { return stop_signals::wakeDescriptor(); }
    };

    End decodeFile(std::size_t f)
    {
        const std::string& name = m_options.files[f];
        const bool standardInput = name == "-";
        const bool follow = m_options.follow && f + 1 == m_options.files.size();
        std::string why;
        const int fd = standardInput ? STDIN_FILENO : openToRead(name, follow, why);
        if (fd < 0) {
            if (const End end = flush())
                return end;
            complain(name + ": " + why);
            m_outcomes.unreadable = true;
            if (!follow || standardInput)
                return std::nullopt;  // a followed file is waited for, as tail -F does
        }
        const std::string shownName = sanitizeUtf8(name);
        LineReader reader(fd, standardInput ? std::string() : name, follow);
        Events events{*this, name, &reader, std::nullopt};
        LineReader::Line line{};
        const auto nextLine = [&] {
#ifdef _WIN32
            // A read of the console cannot be woken: a signal ends the program at once there.
            const stop_signals::Waiting waiting;
#endif
            return reader.next(line, events);
        };
        while (nextLine())
            if (const End end = take(line, shownName))
                return end;
        if (events.end)
            return events.end;
        if (reader.error() != 0) {
            if (const End end = flush())
                return end;
            complain(name + ": " + std::strerror(reader.error()));
            m_outcomes.unreadable = true;
        }
        if (const End end = flush())
            return end;
        return commit();
    }

    // Opening a FIFO waits for its writer, which nothing wakes: a signal then ends the program
    // at once, with the store's summary (its frames are committed after each file).
    int openToRead(const std::string& path, bool follow, std::string& why)
    {
        const std::string summary = summaryMessage();
        const stop_signals::Waiting waiting(summary);
        return LineReader::openInput(path, follow, why);
    }

    End take(const LineReader::Line& line, const std::string& shownName)
    {
        if (stop_signals::received() != 0)
            return endBySignal();
        const LineRecord& record = line.tooLong ? m_decoder.tooLong() : m_decoder.decodeUtf8(line.bytes);
        if (record.outcome == Outcome::NotAFrame && (!m_options.all || m_options.alarms))
            return std::nullopt;
        LineContext where{shownName, line.number, m_options.station};
        if (!m_store.add(where, record, m_why))  // every frame, --alarms or not
            return storeFailed(m_why);
        bool alarm = false;
        if (m_checker) {
            alarm = m_checker->check(record).any();
            where.limits = m_checker;
        }
        const std::size_t before = m_out.size();
        if (m_writer && (alarm || !m_options.alarms))
            m_writer->write(m_out, where, record);
        // With --alarms, as grep: what counts is a record written (a point needs a time), or
        // with an archive alone, a frame out of limits.
        m_outcomes.framesFound =
            m_outcomes.framesFound || (m_options.alarms ? (m_writer ? m_out.size() > before : alarm)
                                                        : record.outcome != Outcome::NotAFrame);
        return m_out.size() >= 64 * 1024 ? flush() : std::nullopt;
    }

    // Writes the records made. A failed write ends the program: the store first commits what
    // was decoded and says so, once; then a closed pipe ends it quietly, with the status of what
    // was decoded, and any other failure with its message and status 2.
    End flush()
    {
        const int error = writeAll(STDOUT_FILENO, m_out.view());
        m_out.clear();
        if (error == 0)
            return std::nullopt;
        if (!std::exchange(m_storeClosed, true)) {
            if (const End end = commit())
                return end;
            tellSummary();
        }
        return afterFailedWrite(error, m_outcomes);
    }

    End commit()
    {
        if (!m_store.commit(m_why))
            return storeFailed(m_why);
        return std::nullopt;
    }

    // A failed add or commit ends the program with its reason and status 2, the store's open
    // batch rolled back.
    End storeFailed(const std::string& why)
    {
        const stop_signals::Busy busy;
        if (const End end = flush())
            return end;
        complain(m_options.archive + ": " + why);
        return 2;
    }

    // What the store gained, for standard error; empty for a store that tells nothing.
    [[nodiscard]] std::string summaryMessage() const
    {
        const std::string summary = m_store.summary();
        return summary.empty() ? std::string() : messageOf(m_options.archive + ": " + summary);
    }
    void tellSummary() const
    {
        (void)writeAll(STDERR_FILENO, summaryMessage());
    }

    // Every record made written, the store's frames committed and its summary told.
    int finish(int status)
    {
        if (const End end = flush())
            return *end;
        if (const End end = commit())
            return *end;
        tellSummary();
        return status;
    }
    // Once a signal came: the status becomes 128 + the signal's number.
    End endBySignal()
    {
        return finish(0);
    }

    const Options& m_options;
    OutputBuffer& m_out;
    RecordStore& m_store;
    ReportWriter* m_writer;
    RecordLimits* m_checker;
    LineDecoder m_decoder;
    Outcomes m_outcomes;
    bool m_storeClosed = false;  // committed and told after a failed write
    std::string m_why;           // the store's reason of a failure
};

// The limits file of --limits: a bad one stops the program before it decodes anything. 0, or the
// exit status.
int loadLimits(const std::string& file, std::optional<orvella::limits::LimitSet>& limitSet)
{
    orvella::limits::Loaded loaded = [&] {
        const stop_signals::Waiting waiting;  // a FIFO waits for its writer
#ifdef _WIN32
        // libstdc++ takes a narrow path in the C locale's code page on Windows, a wide one whole.
        return orvella::limits::load(std::filesystem::path(wideFromUtf8(file)),
                                     orvella::limits::Opening::AsNamed);
#else
        return orvella::limits::load(file, orvella::limits::Opening::AsNamed);
#endif
    }();
    if (loaded.error) {
        complain(loaded.error->message());
        return 2;
    }
    limitSet = std::move(loaded.limits);
    return 0;
}

int run(int argc, char** argv)
{
    prepareStandardStreams();
    OutputBuffer out;
    stop_signals::install(out);

    Options options;
    if (const std::string error = parseOptions(argc, argv, options); !error.empty())
        return usageError(error);
    if (options.help || options.version) {
        out.append(options.help ? usageText() : versionText());
        const int error = writeAll(STDOUT_FILENO, out.view());
        out.clear();
        return error == 0 ? 0 : afterFailedWrite(error, Outcomes());
    }
    if (options.alarms && options.limits.empty())
        return usageError("option '--alarms' needs --limits FILE");
    std::optional<orvella::limits::LimitSet> limitSet;
    if (!options.limits.empty())
        if (const int status = loadLimits(options.limits, limitSet))
            return status;
    std::optional<RecordLimits> checker;
    if (limitSet)
        checker.emplace(*limitSet);

    NullStore none;
    std::unique_ptr<RecordStore> archive;
    if (!options.archive.empty()) {
        std::string why;
        archive = openArchive(options.archive, why);
        if (!archive) {
            complain(options.archive + ": " + why);
            return 2;
        }
    }
    // With an archive the records go to standard output only where a format is asked for.
    const auto writer = options.archive.empty() || options.formatGiven
                            ? makeWriter(options.format, checker.has_value())
                            : nullptr;
    if (writer)
        writer->begin(out);
    Decoding decoding(options, out, archive ? *archive : none, writer.get(), checker ? &*checker : nullptr);
    return decoding.run();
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
