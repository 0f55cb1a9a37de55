/*
 * Cuts the bytes of a descriptor into lines, with m_partial carrying an unfinished line from one
 * read to the next. readOnce() feeds take(), and finish() delivers what is left after the end.
 */
#include "line_feed.h"

#include <array>
#include <cerrno>

#include <unistd.h>

namespace orvella::chart {

LineFeed::Read LineFeed::readOnce(const OnLine& onLine)
{
    std::array<char, 65536> buffer;
    const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Read::Again : Read::Error;
    if (n == 0)
        return Read::End;
    take({buffer.data(), static_cast<std::size_t>(n)}, onLine);
    return Read::Data;
}

void LineFeed::take(std::string_view piece, const OnLine& onLine)
{
    while (!piece.empty()) {
        const std::size_t feed = piece.find('\n');
        const std::string_view part = piece.substr(0, feed);
        if (!m_skipping) {
            // Once a line is too long, its kept part is dropped and the rest ignored up to the
            // next line feed, so m_partial never outgrows kMaxKept.
            if (m_partial.size() + part.size() > kMaxKept) {
                m_skipping = true;
                m_partial.clear();
            } else {
                m_partial.append(part);
            }
        }
        if (feed == std::string_view::npos)
            return;
        if (!m_skipping) {
            // Looks into m_partial, which is cleared after the call, so `onLine` must copy what it
            // keeps. Checking the joined line also catches a carriage return that ended the
            // previous read.
            std::string_view line = m_partial;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            onLine(line);
        }
        m_partial.clear();
        m_skipping = false;
        piece.remove_prefix(feed + 1);
    }
}

void LineFeed::finish(const OnLine& onLine)
{
    if (!m_skipping && !m_partial.empty()) {
        std::string_view line = m_partial;
        if (line.back() == '\r')
            line.remove_suffix(1);
        onLine(line);
    }
    reset();
}

void LineFeed::reset()
{
    m_partial.clear();
    m_skipping = false;
}

}  // namespace orvella::chart
