#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logs/file_watch.h"

namespace orvella::logs {

// Splits what a file descriptor delivers into lines. A line ends at a line feed, a carriage
// return and line feed, or a lone carriage return, as stations write their logs; a UTF-8 byte
// order mark at the start of a file is skipped. Memory stays bounded: of a line longer than
// kMaxKept bytes only the fact that it is long is kept (no beacon line comes near that length).
class LineReader {
public:
    static constexpr std::size_t kMaxKept = 4096;

    struct Line {
        std::string_view bytes;  // valid until the next call
        bool tooLong;
        std::uint64_t number;  // 1-based, from the start of the file's present content
    };

    // Reads the file `path`, open as `fd`, and takes over `fd` (standard input: an empty
    // `path`, and `fd` is left open). With `follow`, at the end it
    // waits for more, following the name as `tail -F` does: a file renamed away is read to its
    // end and then the new file of that name from its start; a file that shrinks or is
    // rewritten is read again from its start; a file that cannot be opened (`fd` -1) is waited
    // for, and so is anything at the name that is not a regular file (a FIFO, a folder, a
    // device), told of once. `inotify` false: poll for changes instead.
    LineReader(int fd, std::string path, bool follow, bool inotify = true);

    // Opens `path` to be followed: without blocking, so that a FIFO cannot hold up open(), and
    // only a regular file. Otherwise -1, and `why` says what to tell; the reader made with
    // the -1 then waits for a regular file of that name without telling it again.
    static int openFollowed(const std::string& path, std::string& why);
    // Opens `path` to be read: with `follow` as openFollowed does, else plainly (a FIFO's
    // open() then waits for its writer). -1 where it cannot be opened, and `why` says why.
    static int openInput(const std::string& path, bool follow, std::string& why);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line; false at the end, or on a read error (then error() is its errno).
    // `events.idle()` runs before each read that may wait, so that output can be flushed
    // first; `events.notice(text)` tells of a restart ("file truncated", ...). Where Events
    // has `rereading()`, it runs when the same file is read again from its start (truncated
    // or rewritten), for a caller that keeps what it read and must drop it then. Where it has
    // `wakeDescriptor()`, the wait for a followed file to change also ends once that
    // descriptor is readable, and idle() runs again before the next wait. Where it has
    // `stopped()`, the read ends (false) once that says true after an idle() or a notice.
    template <typename Events>
    bool next(Line& line, Events& events)
    {
        return advance<true>(line, events) == Step::Line;
    }

    // The same for an event loop, which must not be held up: where next() would wait (for a
    // followed file to change, or for a descriptor set non-blocking to deliver), it returns
    // Wait instead, and the caller calls again a little later (FileWatch::kPollMilliseconds;
    // make the reader with `inotify` false, as nothing here reads the watch's events).
    enum class Step { Line, End, Wait };
    template <typename Events>
    Step step(Line& line, Events& events)
    {
        return advance<false>(line, events);
    }

    [[nodiscard]] int error() const { return m_error; }
    // The descriptor read now (a followed name's newest file), -1 while it is missing.
    [[nodiscard]] int fd() const { return m_fd; }

private:
    template <bool Wait, typename Events>
    Step advance(Line& line, Events& events);
    // For advance(): on to the pending new content, told of; false where the events stop the read.
    template <typename Events>
    bool startOver(Events& events);
    // For advance(), followed and at the end of what was read: a step to return, or nullopt to
    // look again from the start, or with `readOn` to read on.
    template <bool Wait, typename Events>
    std::optional<Step> lookAtEnd(Line& line, Events& events, bool& readOn);
    template <typename Events>
    static bool stops(const Events& events)
    {
        if constexpr (requires { events.stopped(); })
            return events.stopped();
        else
            return false;
    }

    enum class Fill { Data, End, Again, Error };
    Fill fill();
    // The next whole line from the buffer; with `final`, also the rest without a line end.
    bool takeLine(Line& line, bool final);

    // What a look at the followed file at the end of what was read finds; `notice` tells of a
    // name that is gone.
    enum class Change { Grown, Restart, None };
    Change lookAgain(std::string& notice);
    // Starts on the pending new content; returns what to tell about it.
    std::string restart();
    [[nodiscard]] bool keptBytesUnchanged() const;
    struct Restart {
        int fd;  // the new file, or -1 for the same file from its start
        std::string notice;
    };

    int m_fd;
    bool m_ownsFd = false;
    std::string m_path;
    std::unique_ptr<FileWatch> m_watch;  // only when following
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;  // unread data is m_buffer[m_begin, m_end)
    std::size_t m_end = 0;
    std::string m_partial;  // the start of a line that a read cut, at most kMaxKept + 1 bytes
    bool m_partialTooLong = false;
    bool m_partialHandedOut = false;  // the last line was m_partial: clear it on the next call
    bool m_skipFeed = false;          // the last line ended in a carriage return
    std::uint64_t m_number = 0;
    int m_error = 0;
    // When following: how far the file has been read, and its last bytes up to there, to
    // notice a rewrite that left the file at least as long as it was.
    std::uint64_t m_offset = 0;
    std::string m_kept;
    bool m_missing = false;  // the name was found gone, or not a regular file
    std::string m_told;      // what was told of that, so that it is told once
    std::optional<Restart> m_restart;
    bool m_atEnd = false;  // followed, and the last read found the end
};

// End of public API. Implementation details follow: the one loop behind next() and step(), a
// template over the caller's events, whose optional members it asks for at compile time.

template <bool Wait, typename Events>
LineReader::Step LineReader::advance(Line& line, Events& events)
{
    for (;;) {
        if (takeLine(line, false))
            return Step::Line;
        if (m_restart) {  // the old content is done: on to the new one
            if (!startOver(events))
                return Step::End;
            continue;
        }
        if (m_atEnd) {
            bool readOn = false;
            if (const std::optional<Step> step = lookAtEnd<Wait>(line, events, readOn))
                return *step;
            if (!readOn)
                continue;
        }
        if (m_begin == m_end) {
            events.idle();  // the next read may wait for more input
            if (stops(events))
                return Step::End;
        }
        switch (fill()) {
        case Fill::Data:
            continue;
        case Fill::Again:
            if constexpr (!Wait)
                return Step::Wait;
            m_error = EAGAIN;  // a descriptor set non-blocking by someone else: nothing to wait on
            return Step::End;
        case Fill::Error:
            return Step::End;
        case Fill::End:
            break;
        }
        if (!m_watch)
            return takeLine(line, true) ? Step::Line : Step::End;  // the last line may lack its end
        m_atEnd = true;
    }
}

template <typename Events>
bool LineReader::startOver(Events& events)
{
    const bool sameFile = m_restart->fd < 0;
    events.notice(restart());
    if (stops(events))
        return false;
    if constexpr (requires { events.rereading(); }) {
        if (sameFile)
            events.rereading();
    }
    return true;
}

template <bool Wait, typename Events>
std::optional<LineReader::Step> LineReader::lookAtEnd(Line& line, Events& events, bool& readOn)
{
    // Followed, and at the end before: look what changed before reading on, as a rewrite may
    // have put new lines where the old ones were.
    std::string notice;
    switch (lookAgain(notice)) {
    case Change::Grown:
        m_atEnd = false;
        readOn = true;
        break;
    case Change::None:
        if (!notice.empty())
            events.notice(notice);
        if constexpr (!Wait)
            return Step::Wait;
        events.idle();
        if (stops(events))
            return Step::End;
        if constexpr (requires { events.wakeDescriptor(); })
            m_watch->wait(m_missing, events.wakeDescriptor());
        else
            m_watch->wait(m_missing);
        break;
    case Change::Restart:
        if (takeLine(line, true))
            return Step::Line;  // the old content's last line, without its line end
        break;
    }
    return std::nullopt;
}

}  // namespace orvella::logs
