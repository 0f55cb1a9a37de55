#include "logs/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "logs/file_access.h"

namespace orvella::logs {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Enough to hold a whole beacon line and its line end.
constexpr std::size_t kKeptBytes = 128;

using Kind = FileStatus::Kind;

bool isRegularFile(int fd)
{
    FileStatus status;
    return statusOf(fd, status) == 0 && status.kind == Kind::Regular;
}

// What to tell of a name that holds something other than a regular file.
std::string notAFile(Kind kind)
{
    const char* what = kind == Kind::Fifo        ? "a FIFO"
                       : kind == Kind::Directory ? "a directory"
                       : kind == Kind::Device    ? "a device"
                       : kind == Kind::Socket    ? "a socket"
                                                 : "something else";
    return std::string("not a regular file (") + what + "), waiting for a file of that name";
}

// Opens the file at `path` without blocking; -1 with `why` where it cannot be opened or is
// not a regular file. `named`: what was found there.
int openRegular(const std::string& path, const FileStatus& named, std::string& why)
{
    if (named.kind != Kind::Regular) {  // not opened at all: a device's open may have effects
        why = notAFile(named.kind);
        return -1;
    }
    // Not blocking does nothing to a regular file's reads, and keeps a FIFO that took the
    // name meanwhile from holding up the opening; its status then tells it apart.
    int error = 0;
    const int fd = openFile(path, true, error);
    if (fd < 0) {
        why = std::strerror(error);
        return -1;
    }
    FileStatus opened;
    if (statusOf(fd, opened) != 0 || opened.kind != Kind::Regular) {
        why = notAFile(opened.kind);
        closeFile(fd);
        return -1;
    }
    return fd;
}

}  // namespace

LineReader::LineReader(int fd, std::string path, bool follow, bool inotify)
    : m_fd(fd), m_ownsFd(!path.empty()), m_path(std::move(path)), m_buffer(kChunk)
{
    // Standard input is followed by its descriptor, and only a regular file.
    if (follow && (isRegularFile(fd) || (fd < 0 && !m_path.empty())))
        m_watch = std::make_unique<FileWatch>(m_path, inotify && !m_path.empty());
    if (m_watch && fd < 0) {  // waited for from the start, as the caller told
        m_missing = true;
        m_atEnd = true;
        FileStatus named;
        if (statusAt(m_path, named) == 0 && named.kind != Kind::Regular)
            m_told = notAFile(named.kind);
    }
}

int LineReader::openFollowed(const std::string& path, std::string& why)
{
    FileStatus named;
    if (const int error = statusAt(path, named)) {
        why = std::strerror(error);
        return -1;
    }
    return openRegular(path, named, why);
}

int LineReader::openInput(const std::string& path, bool follow, std::string& why)
{
    if (follow)
        return openFollowed(path, why);
    int error = 0;
    const int fd = openFile(path, false, error);
    if (fd < 0)
        why = std::strerror(error);
    return fd;
}

LineReader::~LineReader()
{
    if (m_ownsFd && m_fd >= 0)
        closeFile(m_fd);
    if (m_restart && m_restart->fd >= 0)
        closeFile(m_restart->fd);
}

bool LineReader::takeLine(Line& line, bool final)
{
    if (m_partialHandedOut) {
        m_partial.clear();
        m_partialTooLong = false;
        m_partialHandedOut = false;
    }
    const char* data = m_buffer.data();
    if (m_skipFeed && m_begin < m_end) {  // the line feed of a CR LF that a read cut apart
        m_skipFeed = false;
        if (data[m_begin] == '\n')
            ++m_begin;
    }
    // The line ends at the first line feed or carriage return.
    const std::size_t size = m_end - m_begin;
    const char* feed = static_cast<const char*>(std::memchr(data + m_begin, '\n', size));
    const std::size_t searched = feed ? static_cast<std::size_t>(feed - data) - m_begin : size;
    if (const auto* ret = static_cast<const char*>(std::memchr(data + m_begin, '\r', searched)))
        feed = ret;
    const std::size_t end = feed ? static_cast<std::size_t>(feed - data) : m_end;
    const std::string_view piece(data + m_begin, end - m_begin);
    m_begin = feed ? end + 1 : m_end;
    if (feed && *feed == '\r') {
        if (m_begin < m_end)
            m_begin += data[m_begin] == '\n' ? 1 : 0;
        else
            m_skipFeed = true;
    }

    const bool cut = !m_partial.empty() || m_partialTooLong;
    if (!feed || cut) {
        const std::size_t room = kMaxKept + kByteOrderMark.size() + 1 - m_partial.size();
        m_partial.append(piece.substr(0, room));
        m_partialTooLong = m_partialTooLong || piece.size() > room;
    }
    if (!feed && !final)
        return false;  // the line goes on in the next read
    if (!feed && m_partial.empty() && !m_partialTooLong)
        return false;  // nothing after the last line end

    std::string_view bytes = feed && !cut ? piece : std::string_view(m_partial);
    m_partialHandedOut = !feed || cut;
    if (m_number == 0 && bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());
    const bool tooLong = (m_partialHandedOut && m_partialTooLong) || bytes.size() > kMaxKept;
    line = {tooLong ? std::string_view{} : bytes, tooLong, ++m_number};
    return true;
}

LineReader::Fill LineReader::fill()
{
    if (m_begin < m_end)
        return Fill::Data;
    m_begin = m_end = 0;
    for (;;) {
        const long long got = readFile(m_fd, m_buffer.data(), m_buffer.size());
        if (got > 0) {
            m_end = static_cast<std::size_t>(got);
            if (m_watch) {
                m_offset += m_end;
                const std::string_view fresh(m_buffer.data(), m_end);
                if (fresh.size() >= kKeptBytes) {
                    m_kept.assign(fresh.substr(fresh.size() - kKeptBytes));
                } else {
                    m_kept.append(fresh);
                    m_kept.erase(0, m_kept.size() - std::min(m_kept.size(), kKeptBytes));
                }
            }
            return Fill::Data;
        }
        if (got == 0)
            return Fill::End;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Fill::Again;
        if (errno != EINTR) {
            m_error = errno;
            return Fill::Error;
        }
    }
}

bool LineReader::keptBytesUnchanged() const
{
    char now[kKeptBytes];  // on the stack, so that the build's checked pread guards its size
    return readFileAt(m_fd, now, m_kept.size(), m_offset - m_kept.size()) &&
           std::string_view(now, m_kept.size()) == m_kept;
}

LineReader::Change LineReader::lookAgain(std::string& notice)
{
    FileStatus open;
    const bool isOpen = m_fd >= 0;  // not yet, for a file that was missing from the start
    if (isOpen) {
        if (statusOf(m_fd, open) != 0)
            return Change::None;
        const std::uint64_t size = open.size;
        // Shorter than what was read, or rewritten at least as long: the same file from its start.
        if (size < m_offset || !keptBytesUnchanged()) {
            m_restart = Restart{-1, "file truncated, decoding it again from line 1"};
            return Change::Restart;
        }
        if (size > m_offset || m_path.empty())
            return size > m_offset ? Change::Grown : Change::None;
    }

    FileStatus named;
    if (const int error = statusAt(m_path, named)) {
        const std::string gone =
            std::string("gone (") + std::strerror(error) + "), waiting for a file of that name";
        // Missing from the start (missing, nothing told here) the caller told, in its own words.
        if (m_told != gone && !(m_missing && m_told.empty()))
            notice = m_told = gone;
        m_missing = true;
        return Change::None;
    }
    if (isOpen && named.sameFileAs(open)) {
        m_missing = false;
        m_told.clear();
        return Change::None;
    }
    // Another file has the name now: the old one was read to its end; the new one is read
    // from its start. Anything but a regular file is waited out, told of once.
    std::string why;
    const int fd = openRegular(m_path, named, why);
    if (fd < 0) {
        if (named.kind != Kind::Regular) {
            if (why != m_told)
                notice = m_told = why;
            m_missing = true;
        }
        return Change::None;  // gone again: look on the next change
    }
    if (isOpen && statusOf(m_fd, open) == 0 && open.size > m_offset) {
        closeFile(fd);  // the old file grew meanwhile: its new lines first
        return Change::Grown;
    }
    m_restart = Restart{fd, m_missing ? "a new file of that name, decoding it from line 1"
                                      : "replaced by a new file, decoding it from line 1"};
    return Change::Restart;
}

std::string LineReader::restart()
{
    Restart next = std::move(*m_restart);
    m_restart.reset();
    if (next.fd >= 0) {
        if (m_ownsFd && m_fd >= 0)
            closeFile(m_fd);
        m_fd = next.fd;
        m_ownsFd = true;
        m_watch->rewatch();
    } else {
        rewindFile(m_fd);
    }
    m_begin = m_end = 0;
    m_partial.clear();
    m_partialTooLong = false;
    m_partialHandedOut = false;
    m_skipFeed = false;
    m_number = 0;
    m_offset = 0;
    m_kept.clear();
    m_missing = false;
    m_told.clear();
    m_atEnd = false;
    return next.notice;
}

}  // namespace orvella::logs
