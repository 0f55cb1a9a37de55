/*
 * Reads a descriptor in chunks and hands out its lines as views, straight into the chunk or, for a
 * line that a read cut, into m_partial, where its parts are gathered. next() tries takeLine()
 * first, and calls fill() once no whole line is left. At the end of a followed file it goes
 * through waitForGrowth() and reads on.
 */
#include "line_reader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace orvella::cli {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

LineReader::LineReader(int fd, bool follow) : m_fd(fd), m_buffer(kChunk)
{
    // Growth is judged by comparing size and offset, which a pipe or terminal does not offer.
    struct stat status {};
    m_follow = follow && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

bool LineReader::takeLine(Line& line, bool final)
{
    if (m_partialHandedOut) {
        m_partial.clear();
        m_partialTooLong = false;
        m_partialHandedOut = false;
    }
    const char* data = m_buffer.data();
    const char* feed = static_cast<const char*>(std::memchr(data + m_begin, '\n', m_end - m_begin));
    const std::size_t end = feed ? static_cast<std::size_t>(feed - data) : m_end;
    const std::string_view piece(data + m_begin, end - m_begin);
    m_begin = feed ? end + 1 : m_end;

    const bool cut = !m_partial.empty() || m_partialTooLong;
    if (!feed || cut) {
        // The one byte beyond kMaxKept leaves room for a carriage return: 4096 bytes and a '\r'
        // fill all 4097, and the line still counts as whole once the '\r' is removed. m_partial
        // never exceeds that size, so the subtraction cannot wrap.
        const std::size_t room = kMaxKept + 1 - m_partial.size();
        m_partial.append(piece.substr(0, room));
        m_partialTooLong = m_partialTooLong || piece.size() > room;
    }
    if (!feed && !final)
        return false;  // the line goes on in the next read
    if (!feed && m_partial.empty() && !m_partialTooLong)
        return false;  // nothing after the last line feed

    std::string_view bytes = feed && !cut ? piece : std::string_view(m_partial);
    m_partialHandedOut = !feed || cut;
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.remove_suffix(1);
    const bool tooLong = (m_partialHandedOut && m_partialTooLong) || bytes.size() > kMaxKept;
    // A line that is too long has no bytes but still takes its number, so the numbers behind it
    // stay right.
    line = {tooLong ? std::string_view{} : bytes, tooLong, ++m_number};
    return true;
}

LineReader::Fill LineReader::fill()
{
    // Reading now would overwrite bytes not yet handed out.
    if (m_begin < m_end)
        return Fill::Data;
    m_begin = m_end = 0;
    for (;;) {
        const ssize_t got = read(m_fd, m_buffer.data(), m_buffer.size());
        if (got > 0) {
            m_end = static_cast<std::size_t>(got);
            return Fill::Data;
        }
        if (got == 0)
            return Fill::End;
        if (errno != EINTR) {
            m_error = errno;
            return Fill::Error;
        }
    }
}

bool LineReader::waitForGrowth()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        struct stat status {};
        const off_t position = lseek(m_fd, 0, SEEK_CUR);
        if (fstat(m_fd, &status) != 0 || position < 0)
            return false;
        if (status.st_size < position) {
            // Truncated, as a rotated log is: read it again from its start.
            lseek(m_fd, 0, SEEK_SET);
            // The rest of the line begun before the truncation will not come. m_number is kept, so
            // the numbering goes on.
            m_partial.clear();
            m_partialTooLong = false;
            return true;
        }
        if (status.st_size > position)
            return true;
    }
}

}  // namespace orvella::cli
