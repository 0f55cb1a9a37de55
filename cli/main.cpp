// orvella-decode: decodes the beacon lines of log files, or of standard input, one by one.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>
#ifndef _WIN32
#include <poll.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#endif

#include "alarms/alarm_state.h"
#include "cli/alarm_actions.h"
#include "cli/feed.h"
#include "cli/geojson_track.h"
#ifndef _WIN32
#include "cli/alertmanager.h"
#endif
#include "cli/options.h"
#include "cli/pass_records.h"
#include "cli/record_store.h"
#include "cli/standard_streams.h"
#include "cli/stop_signals.h"
#include "geodesy/position.h"
#include "limits/limits.h"
#include "logs/line_reader.h"
#include "passes/pass_finder.h"
#include "records/event_writer.h"
#include "records/line_report.h"
#include "records/output_buffer.h"
#include "records/record_limits.h"
#include "records/report_writer.h"
#include "text/terminal_text.h"
#include "text/utf8.h"
#include "text/write_all.h"
#include "timescale/clocks.h"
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

// Before a read of `fd` that may wait: returns once the read would not wait, or `wake` (the
// signals' wake descriptor, or the alarms' tick with it) is readable. A regular file's read
// does not wait; anything else (a pipe, a terminal, a FIFO) is polled.
// false where only `wake` woke it without a signal (the alarms' tick), and the wait is to go on.
bool awaitInput([[maybe_unused]] int fd, [[maybe_unused]] int wake)
{
#ifndef _WIN32
    struct stat status {};
    if (stop_signals::received() == 0 && fd >= 0 && fstat(fd, &status) == 0 && !S_ISREG(status.st_mode)) {
        pollfd ready[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        while (poll(ready, 2, -1) < 0 && errno == EINTR) {
        }
        return ready[0].revents != 0 || stop_signals::received() != 0;
    }
#endif
    return true;
}

// While a followed log waits, a satellite's staleness is judged by the clock: a timer of one
// second whose descriptor, together with the signals' one, wakes the waits. Without a stale_after
// (or on Windows), the signals' descriptor alone.
class StaleTicks {
public:
    explicit StaleTicks(bool on)
    {
#ifndef _WIN32
        if (!on)
            return;
        m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        m_both = epoll_create1(EPOLL_CLOEXEC);
        itimerspec second{{1, 0}, {1, 0}};
        epoll_event timer{EPOLLIN, {}};
        epoll_event signals{EPOLLIN, {}};
        if (m_timer < 0 || m_both < 0 || timerfd_settime(m_timer, 0, &second, nullptr) != 0 ||
            epoll_ctl(m_both, EPOLL_CTL_ADD, m_timer, &timer) != 0 ||
            epoll_ctl(m_both, EPOLL_CTL_ADD, stop_signals::wakeDescriptor(), &signals) != 0)
            close();
#else
        (void)on;
#endif
    }
    ~StaleTicks()
    {
        close();
    }
    StaleTicks(const StaleTicks&) = delete;
    StaleTicks& operator=(const StaleTicks&) = delete;

    [[nodiscard]] int wakeDescriptor() const
    {
        return m_both >= 0 ? m_both : stop_signals::wakeDescriptor();
    }
    // Whether a second has passed since the last look.
    bool ticked()
    {
#ifndef _WIN32
        std::uint64_t count = 0;
        return m_timer >= 0 && read(m_timer, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
#else
        return false;
#endif
    }

private:
    void close()
    {
#ifndef _WIN32
        for (int* fd : {&m_timer, &m_both})
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
#endif
    }
#ifndef _WIN32
    int m_timer = -1;
#endif
    int m_both = -1;
};

// The alarms of a run with --alarm-events: the judge, where its events are written, and each
// satellite's last frame (the place of its stale event).
struct AlarmRun {
    AlarmRun(const orvella::limits::LimitSet& set, Format format, bool written, bool byClock)
        : judge(set), writer(written ? makeEventWriter(format) : nullptr), ticks(byClock)
    {
    }
    orvella::alarms::Judge judge;
    std::unique_ptr<EventWriter> writer;
    StaleTicks ticks;
    std::vector<orvella::alarms::Event> events;
    std::unique_ptr<AlarmActions> actions;  // with --on-alarm
#ifndef _WIN32
    std::unique_ptr<Alertmanager> alertmanager;  // with --alertmanager
#endif

    // Where a satellite's last frame was, kept cheaply for every frame: an event's place is
    // made from it only where there is an event.
    struct LastFrame {
        std::size_t file = 0;  // in files
        std::uint64_t line = 0;
        std::optional<std::chrono::sys_seconds> utc;
        std::optional<orvella::timescale::ReceivedTime> received;
    };
    std::vector<std::string> files;  // the names read, valid UTF-8
    std::vector<std::pair<std::string, LastFrame>> lastFrames;
    std::size_t lastSatellite = 0;  // in lastFrames: most logs hold long runs of one
    std::u16string satellite16;     // the last frame's satellite text, and as UTF-8
    std::string satellite;

    LastFrame& lastFrame(const std::string& name)
    {
        if (lastSatellite < lastFrames.size() && lastFrames[lastSatellite].first == name)
            return lastFrames[lastSatellite].second;
        for (lastSatellite = 0; lastSatellite < lastFrames.size(); ++lastSatellite)
            if (lastFrames[lastSatellite].first == name)
                return lastFrames[lastSatellite].second;
        return lastFrames.emplace_back(name, LastFrame{}).second;
    }
    [[nodiscard]] EventPlace placeOf(const LastFrame& frame, const std::string& station) const
    {
        return {files.empty() ? std::string() : files.at(frame.file), frame.line, frame.utc, frame.received,
                station};
    }
};

// The decoding of every file named, into the writer's records on standard output and into the
// store. Every way it ends goes back up to run(), which returns the status.
// Whether the records need their values decoded, beyond the text report's own texts.
bool wantsValues(const Options& options)
{
    return !options.archive.empty() || !options.influx.empty() || !options.postgres.empty() ||
           options.format != Format::Text || options.passes;
}

class Decoding {
public:
    Decoding(const Options& options, OutputBuffer& out, RecordStore& store, ReportWriter* writer,
             RecordLimits* checker, AlarmRun* alarms, std::vector<std::unique_ptr<Feed>> feeds)
        : m_options(options), m_out(out), m_store(store), m_writer(writer), m_checker(checker),
          m_alarms(alarms), m_feeds(std::move(feeds)), m_decoder(options.received, wantsValues(options)),
          m_archivedDecoder(true, wantsValues(options))
    {
        if (options.stationLocation)
            m_location.emplace(*options.stationLocation);
        if (options.geojson) {
            m_geo.emplace();
            m_geo->begin(m_out);
        }
        if (options.passes || options.geojson) {
            m_passWriter = makePassWriter(options.format, m_location.has_value(), checker != nullptr);
            if (!m_geo)
                m_passWriter->begin(m_out);
            m_finder.emplace(options.gap, [this](const orvella::passes::Pass& pass) { writePass(pass); });
        }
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
        do {
            const stop_signals::Busy busy;
            if (const End end = judgeStaleByClock())
                return end;
            if (const End end = flush())
                return end;
            if (m_store.mayWait(fd))
                if (const End end = commit())
                    return end;
            for (const auto& feed : m_feeds)
                if (!feed->handOver())
                    return finish(2);
        } while (!awaitInput(fd, wakeDescriptor()));  // a tick of the alarms' clock: judged, then on
        return stop_signals::received() != 0 ? endBySignal() : std::nullopt;
    }

    [[nodiscard]] int wakeDescriptor() const
    {
        return m_alarms ? m_alarms->ticks.wakeDescriptor() : stop_signals::wakeDescriptor();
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
        [[nodiscard]] int wakeDescriptor() const { return decoding.wakeDescriptor(); }
    };

    End decodeFile(std::size_t f)
    {
        const std::string& name = m_options.files[f];
        const bool standardInput = name == "-";
        if (!standardInput && isArchiveInput(name))
            return decodeArchive(name);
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

    // An archive's frames, each decoded again from its line as a log's line is, with the file,
    // line and station it was stored with: the records are those the log gave. Its lines may
    // carry a reception time.
    End decodeArchive(const std::string& name)
    {
        End end;
        const std::string why =
            readArchiveInput(name, m_options.selection, m_options.station,
                             [&](const LineContext& where, std::string_view line) {
                                 end = stop_signals::received() != 0
                                           ? endBySignal()
                                           : takeRecord(where, m_archivedDecoder.decodeUtf8(line));
                                 return !end;
                             });
        if (end)
            return end;
        if (!why.empty()) {
            if (const End flushed = flush())
                return flushed;
            complain(name + ": " + why);
            m_outcomes.unreadable = true;
        }
        if (const End flushed = flush())
            return flushed;
        return commit();
    }

    // Whether --satellite, --from and --to take the record: any line where none is given, else
    // only a frame of one of the satellites, whose exact instant lies in the range.
    [[nodiscard]] bool selected(const LineRecord& record) const
    {
        const orvella::timescale::FrameRange& selection = m_options.selection;
        if (!selection.hasTimes() && selection.satellites.empty())
            return true;
        if (record.outcome == Outcome::NotAFrame)
            return false;
        if (selection.hasTimes() &&
            (!record.hasTime() || !selection.takesNs(record.exactUtc().time_since_epoch().count())))
            return false;
        if (selection.satellites.empty())
            return true;
        constexpr std::size_t kSatellite = [] {
            std::size_t i = 0;
            while (kMembers[i].key != "satellite")
                ++i;
            return i;
        }();
        if (kSatellite >= record.membersSet)
            return false;
        std::string satellite;
        appendUtf8(satellite, record.text(kMembers[kSatellite].field->slot));
        return selection.satellites.contains(satellite);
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
        return takeRecord({shownName, line.number, m_options.station}, record);
    }

    End takeRecord(LineContext where, const LineRecord& record)
    {
        if (record.outcome == Outcome::NotAFrame && (!m_options.all || m_options.alarms))
            return std::nullopt;
        if (!selected(record))
            return std::nullopt;
        if (m_location && record.point)
            where.look = m_location->recordedLook(*record.point);
        if (!m_store.add(where, record, m_why))  // every frame, --alarms or not
            return storeFailed(m_why);
        if (m_finder)
            return addToPass(where, record);
        bool alarm = false;
        if (m_checker) {
            alarm = m_checker->check(record).any();
            where.limits = m_checker;
        }
        for (const auto& feed : m_feeds)  // every frame, --alarms or not, as the store
            if (!feed->add(where, record))
                return finish(2);
        const std::size_t before = m_out.size();
        if (m_alarms && record.outcome != Outcome::NotAFrame)
            if (const End end = judge(record, where))
                return end;
        if (m_options.alarmEvents)
            alarm = m_out.size() > before;
        else if (m_writer && (alarm || !m_options.alarms))
            m_writer->write(m_out, where, record);
        // With --alarms, as grep: what counts is a record written (a point needs a time), or
        // with an archive alone, a frame out of limits.
        m_outcomes.framesFound =
            m_outcomes.framesFound || (m_options.alarms ? (m_writer ? m_out.size() > before : alarm)
                                                        : record.outcome != Outcome::NotAFrame);
        return m_out.size() >= 64 * 1024 ? flush() : std::nullopt;
    }

    // --passes and GeoJSON: a frame with a time joins its pass; the passes are written as they
    // close. GeoJSON writes a point for each frame first, but with --passes.
    End addToPass(LineContext where, const LineRecord& record)
    {
        if (record.outcome == Outcome::NotAFrame)
            return std::nullopt;
        m_outcomes.framesFound = true;
        const orvella::limits::States* states = m_checker ? &m_checker->check(record) : nullptr;
        if (m_geo && m_writer) {
            where.limits = m_checker;
            m_scratch.clear();
            m_writer->write(m_scratch, where, record);
            m_geo->point(m_out, m_scratch.view(), record.position);
        }
        if (!record.hasTime())
            return m_out.size() >= 64 * 1024 ? flush() : std::nullopt;
        m_satellite.clear();
        appendUtf8(m_satellite, record.text(orvella::kFields[0].slot));
        const auto time = orvella::timescale::UtcClock::to_sys(record.exactUtc());
        if (m_geo && record.position)
            m_geo->remember(m_satellite, m_options.station, time, *record.position);
        const orvella::limits::Values values = orvella::records::valuesOf(record);
        m_finder->add(
            {.satellite = m_satellite,
             .station = m_options.station,
             .time = time,
             .outcome = record.outcome,
             .values = &values,
             .states = states,
             .elevation = where.look ? std::optional<double>(where.look->elevation) : std::nullopt});
        return m_out.size() >= 64 * 1024 ? flush() : std::nullopt;
    }

    void writePass(const orvella::passes::Pass& pass)
    {
        if (!m_geo)
            return m_passWriter->write(m_out, pass);
        m_scratch.clear();
        m_passWriter->write(m_scratch, pass);
        m_geo->line(m_out, pass, m_scratch.view());
    }

    // A frame through the alarms' judge, its events written and kept.
    End judge(const LineRecord& record, const LineContext& where)
    {
        AlarmRun& a = *m_alarms;
        const std::u16string_view satellite16 = record.text(orvella::kFields[0].slot);
        if (satellite16 != a.satellite16) {
            a.satellite16 = satellite16;
            a.satellite.clear();
            appendUtf8(a.satellite, satellite16);
        }
        if (a.files.empty() || a.files.back() != where.file)
            a.files.emplace_back(where.file);
        AlarmRun::LastFrame frame{a.files.size() - 1, where.line, std::nullopt, record.received};
        std::optional<orvella::alarms::Time> at;
        if (record.hasTime()) {
            const orvella::timescale::UtcInstant utc = record.utc();
            frame.utc = orvella::timescale::UtcClock::to_sys(utc);
            at = utc;
        }
        if (record.received)
            at = record.received->instant();
        a.events.clear();
        const orvella::alarms::Verdict verdict =
            a.judge.frame(a.satellite, at, m_checker->values(), a.events);
        End end;
        if (!a.events.empty()) {
            // Replayed history starts no action: a run without --follow, a frame older than its
            // satellite's newest.
            const EventPlace place = a.placeOf(frame, m_options.station);
            end = writeEvents(&place, m_options.actOnHistory || (m_options.follow && !verdict.late));
        }
        a.lastFrame(a.satellite) = frame;
        return end;
    }

    // The events judged, each with its frame's place: `place`'s, and for stale the satellite's
    // last frame's.
    End writeEvents(const EventPlace* place, bool live)
    {
        for (const orvella::alarms::Event& event : m_alarms->events) {
            const bool last = event.kind == orvella::alarms::EventKind::Stale || !place;
            const EventPlace at =
                last ? m_alarms->placeOf(m_alarms->lastFrame(event.satellite), m_options.station) : *place;
            if (m_alarms->writer)
                m_alarms->writer->write(m_out, event, at);
            const bool acted =
                live && (m_alarms->actions || hasAlertmanager()) &&
                !m_store.shelved(event,
                                 orvella::alarms::Time{std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())});
            if (m_alarms->actions && acted)
                m_alarms->actions->post(eventJson(event, at));
#ifndef _WIN32
            if (m_alarms->alertmanager && acted)
                m_alarms->alertmanager->post(event, at);
#endif
            if (!m_store.addEvent(event, at, m_why))
                return storeFailed(m_why);
        }
        return std::nullopt;
    }

    [[nodiscard]] bool hasAlertmanager() const
    {
#ifndef _WIN32
        return m_alarms->alertmanager != nullptr;
#else
        return false;
#endif
    }

    // Following, while no line arrives: staleness by the clock, once a second.
    End judgeStaleByClock()
    {
        if (!m_alarms || !m_options.follow || !m_alarms->ticks.ticked())
            return std::nullopt;
        const auto now =
            std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
        m_alarms->events.clear();
        m_alarms->judge.stale(orvella::timescale::UtcClock::from_sys(now), m_alarms->events);
        return writeEvents(nullptr, true);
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

    // Every record made written, the store's frames committed, the feed's points sent, and
    // their summaries told. A feed that failed ends the program with status 2.
    int finish(int status)
    {
        if (m_finder)
            m_finder->finish();
        if (m_geo)
            m_geo->end(m_out);
        if (const End end = flush())
            return *end;
        if (const End end = commit())
            return *end;
        tellSummary();
        bool sent = true;
        for (const auto& feed : m_feeds) {
            const bool done = feed->finish(stop_signals::received() != 0);
            complain(done ? feed->summary() : feed->failure());
            sent = sent && done;
        }
        m_feeds.clear();
        return sent ? status : 2;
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
    AlarmRun* m_alarms;                                   // with --alarm-events
    std::optional<orvella::geodesy::Station> m_location;  // --station-location
    std::unique_ptr<PassWriter> m_passWriter;             // --passes
    std::optional<orvella::passes::PassFinder> m_finder;
    std::optional<GeoJsonTrack> m_geo;  // --format=geojson
    OutputBuffer m_scratch;             // a record, before it becomes a feature's properties
    std::string m_satellite;
    std::vector<std::unique_ptr<Feed>> m_feeds;  // none once finished
    LineDecoder m_decoder;
    LineDecoder m_archivedDecoder;  // an archive's lines, which may carry a reception time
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

// The token of --influx-token-file: its first line, without its line end and trailing blanks;
// 0, or the exit status.
int readToken(const std::string& file, std::string& token)
{
    std::ifstream in(file, std::ios::binary);
    std::getline(in, token);  // the first line
    if (in.bad() || !in.is_open()) {
        complain(file + ": " + std::strerror(errno));
        return 2;
    }
    while (!token.empty() &&
           (token.back() == '\n' || token.back() == '\r' || token.back() == ' ' || token.back() == '\t'))
        token.pop_back();
    const bool control = std::any_of(
        token.begin(), token.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    if (token.empty() || control || token.size() > 4096) {
        complain(
            file + ": " +
            (token.empty() ? "the token file is empty" : "not a token: one line of at most 4096 characters"));
        return 2;
    }
    return 0;
}

// An operator's command on the archive's alarms: its status.
int alarmCommand(const Options& options, OutputBuffer& out)
{
    if (options.archive.empty())
        return usageError("an alarm command needs --archive FILE");
    std::string why;
    const int status = runAlarmCommand(options, out, why);
    if (!why.empty())
        complain(why);
    const int error = writeAll(STDOUT_FILENO, out.view());
    out.clear();
    return error == 0 ? status : afterFailedWrite(error, Outcomes());
}

// With --alarm-events, --on-alarm, --alertmanager, or an archive to keep them, the alarms are judged.
void startAlarms(const Options& options, const std::optional<orvella::limits::LimitSet>& limitSet,
                 std::optional<RecordLimits>& checker, std::optional<AlarmRun>& alarms)
{
    if (!limitSet || (!options.alarmEvents && options.onAlarm.empty() && options.alertmanager.empty() &&
                      options.archive.empty()))
        return;
    checker->keepValues();
    alarms.emplace(*limitSet, options.format, options.alarmEvents, options.follow && limitSet->hasRules());
    if (!options.onAlarm.empty())
        alarms->actions = std::make_unique<AlarmActions>(options.onAlarm,
                                                         std::chrono::milliseconds(options.actionTimeLimit));
#ifndef _WIN32
    if (!options.alertmanager.empty())
        alarms->alertmanager = std::make_unique<Alertmanager>(options.alertmanager);
#endif
}

// Options that need another, or that do not go together; empty where none.
std::string optionsThatDoNotGo(const Options& options)
{
    for (const auto& [given, name] : {std::pair{options.alarms, "--alarms"},
                                      {options.alarmEvents, "--alarm-events"},
                                      {!options.onAlarm.empty(), "--on-alarm"},
                                      {!options.alertmanager.empty(), "--alertmanager"}})
        if (given && options.limits.empty())
            return "option '" + std::string(name) + "' needs --limits FILE";
    if (options.gap && !options.passes)
        return "option '--gap' needs --passes";
    if (options.passes && (options.alarms || options.alarmEvents))
        return "options '--passes' and '--alarms' or '--alarm-events' do not go together";
    return {};
}

// The feeds of --influx and --postgres, connected: 0, or the exit status.
int openFeeds(const Options& options, bool limits, std::vector<std::unique_ptr<Feed>>& feeds)
{
    InfluxSettings influx{options.influx, {}, options.influxBatch};
    influx.retryFor = std::chrono::seconds(options.feedTimeout);
    influx.limits = limits;
    if (!options.influxTokenFile.empty())
        if (const int status = readToken(options.influxTokenFile, influx.token))
            return status;
    std::string why;
    if (!options.influx.empty()) {
        feeds.push_back(openInfluxFeed(influx, why));
        if (!feeds.back())
            return usageError(why);
    }
    if (!options.postgres.empty()) {
        PostgresSettings postgres{options.postgres, options.influxBatch};
        postgres.retryFor = influx.retryFor;
        postgres.limits = limits;
        postgres.look = options.stationLocation.has_value();
        feeds.push_back(openPostgresFeed(postgres, why));
        if (!feeds.back()) {
            complain(why);
            return 2;
        }
    }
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
    if (const std::string error = optionsThatDoNotGo(options); !error.empty())
        return usageError(error);
    if (options.alarmCommand != Options::AlarmCommand::None)
        return alarmCommand(options, out);
    std::optional<orvella::limits::LimitSet> limitSet;
    if (!options.limits.empty())
        if (const int status = loadLimits(options.limits, limitSet))
            return status;
    std::optional<RecordLimits> checker;
    if (limitSet)
        checker.emplace(*limitSet);
    std::optional<AlarmRun> alarms;
    startAlarms(options, limitSet, checker, alarms);

    NullStore none;
    std::unique_ptr<RecordStore> archive;
    if (!options.archive.empty()) {
        std::string why;
        archive = openArchive(options.archive, why, !options.follow);
        if (!archive) {
            complain(options.archive + ": " + why);
            return 2;
        }
    }
    std::vector<std::unique_ptr<Feed>> feeds;
    if (const int status = openFeeds(options, checker.has_value(), feeds))
        return status;
    // With an archive or a feed the records go to standard output only where a format is asked
    // for; with --passes the passes' records do, always, and with --alarm-events the events.
    const bool stored = !options.archive.empty() || !options.influx.empty() || !options.postgres.empty();
    const auto writer =
        !options.passes && !options.alarmEvents && (!stored || options.formatGiven)
            ? makeWriter(options.format, checker.has_value(), options.stationLocation.has_value())
            : nullptr;
    if (writer)
        writer->begin(out);
    if (alarms && alarms->writer)
        alarms->writer->begin(out);
    if (alarms && archive) {
        std::string why;
        if (!archive->useLimits(options.limits, limitSet->contentHash(), why) ||
            !archive->restore(alarms->judge, why) || !archive->commit(why)) {
            complain(options.archive + ": " + why);
            return 2;
        }
    }
    Decoding decoding(options, out, archive ? *archive : none, writer.get(), checker ? &*checker : nullptr,
                      alarms ? &*alarms : nullptr, std::move(feeds));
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
