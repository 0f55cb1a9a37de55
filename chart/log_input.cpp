/*
 * Turns one log, or standard input for the name "-", into samples for a callback. The constructor
 * opens the input and makes the line reader; each read() then takes lines from it, parses them and
 * hands the samples on, until the end or an error sets m_ended. m_caughtUp tells a caller whether
 * the last read() ran out of lines or stopped at its quota.
 */
#include "chart/log_input.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace orvella::chart {

struct LogInput::Events {
    LogInput& input;
    void idle() {}
    void notice(std::string_view text) { input.m_tell(input.m_name + ": " + std::string(text)); }
    void rereading()
    {
        if (input.m_onReread)
            input.m_onReread();
    }
};

LogInput::LogInput(std::string name, bool follow, bool live, bool received, OnSample onSample, Tell tell,
                   OnReread onReread)
    : m_name(std::move(name)), m_live(live), m_onSample(std::move(onSample)), m_tell(std::move(tell)),
      m_onReread(std::move(onReread)), m_samples(received)
{
    const bool standardInput = m_name == "-";
    if (!standardInput) {
        // A station's log is named after it: "logs/kiruna.log" is Kiruna's.
        const std::size_t slash = m_name.rfind('/');
        m_station = m_name.substr(slash == std::string::npos ? 0 : slash + 1);
        // Cuts at the first dot, so "kiruna.2.log" gives "kiruna" too.
        m_station = m_station.substr(0, m_station.find('.'));
    }
    std::string why;
    int fd = STDIN_FILENO;
    if (standardInput) {
        if (live)  // a pipe is read as it comes, between the window's events
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    } else {
        fd = logs::LineReader::openInput(m_name, follow, why);
    }
    if (fd < 0) {
        m_tell(m_name + ": " + why);
        m_failed = true;
        // Without `follow` a failed open is final: m_reader stays null, and m_ended keeps read()
        // from using it.
        if (!follow) {
            m_ended = true;
            return;
        }
    }
    // Live, nothing waits on the reader's watch: it looks again whenever it is called.
    m_reader = std::make_unique<logs::LineReader>(fd, standardInput ? std::string() : m_name, follow, !live);
}

LogInput::~LogInput() = default;

bool LogInput::read(std::size_t most)
{
    if (m_ended)
        return false;
    Events events{*this};
    logs::LineReader::Line line{};
    bool any = false;
    m_caughtUp = false;
    for (std::size_t lines = 0;; ++lines) {
        // The quota counts lines, also those too long or without a sample, so a call stays bounded
        // whatever the log holds.
        if (lines == most)
            return any;
        // Only step() can answer Wait; next() gives a line or the end.
        const auto step = m_live                         ? m_reader->step(line, events)
                          : m_reader->next(line, events) ? logs::LineReader::Step::Line
                                                         : logs::LineReader::Step::End;
        if (step == logs::LineReader::Step::Wait) {
            m_caughtUp = true;
            return any;
        }
        if (step == logs::LineReader::Step::End)
            break;
        if (line.tooLong)
            continue;
        if (auto sample = m_samples.read(line.bytes)) {
            // A station named in the line itself goes before the one from the file's name.
            if (sample->station.empty())
                sample->station = m_station;
            m_onSample(*sample);
            any = true;
        }
    }
    m_ended = true;
    m_caughtUp = true;
    // The loop ends the same way after a read error, so the reader is asked which it was.
    if (m_reader->error() != 0) {
        m_tell(m_name + ": " + std::strerror(m_reader->error()));
        m_failed = true;
    }
    return any;
}

}  // namespace orvella::chart
